#pragma once

#include "tavrelpd/data_files.h"
#include "tavrelpd/recovery_file.h"

#include <string>

namespace tavrelpd {

// Where a run works, as the end of the run needs to know it, in the main process and its
// guardian alike.
struct RunPlace {
    std::string folder; // the data file's folder, its whole path as the program reached it
    RecoveryPlaces recovery;

    std::string DataFile() const { return folder + "/" + std::string(kDataFileName); }
};

// The whole path of the current folder.
std::string WholePath();

} // namespace tavrelpd
