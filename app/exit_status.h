#pragma once

namespace tavrelpd {

// What the program's exit status tells whoever started it.
enum ExitStatus : int {
    // The data file is back as it was found, or was left to another program that changed it (its
    // start-up content then saved in a recovery file); or a second copy asked the first forward.
    kEndedWell = 0,
    // The start-up content could not be put back; standard error says where it was saved.
    kDataFileNotRestored = 1,
    // An unknown option, or a folder that is not one, does not exist or cannot be opened.
    kBadCommandLine = 2,
    // Another copy works in that folder and could not be reached.
    kFolderInUse = 3,
    // What keeps the data file safe could not be set up (the guardian, or a place of the user's
    // own for the one-copy lock), or an earlier run's journal could be neither settled nor saved,
    // so the program did not start.
    kCannotKeepSafe = 4,
};

} // namespace tavrelpd
