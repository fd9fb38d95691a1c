#pragma once

namespace tavrelpd {

// What the program's exit status tells whoever started it.
enum ExitStatus : int {
    kEndedWell = 0,           // the data file is back as it was found, or was left as it was
    kDataFileNotRestored = 1, // the start-up content could not be put back: see standard error
    kBadCommandLine = 2,      // an unknown option, or a folder that is not one
    kFolderInUse = 3,         // another copy works in that folder and could not be reached
    kNoSignalHandling = 4,    // the program could not make sure a signal ends it cleanly
};

} // namespace tavrelpd
