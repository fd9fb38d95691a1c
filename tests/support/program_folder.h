#pragma once

// The three files of a working folder, small and of our own, for the tests of the core, the
// windows and the whole program.

#include "scratch_directory.h"

#include <string>

namespace tavrelpd::testing {

inline const std::string kStartUpData = "; settings\r\ndescription=start-up\r\n";
inline const std::string kTemplate = "; settings\r\ndescription=?\?//TavrelPD//?\?\r\n";
inline const std::string kReadmeText = "Readme of the folder\r\n";

inline void WriteProgramFolder(const std::string &data = kStartUpData,
                               const std::string &pattern = kTemplate,
                               const std::string &readme = kReadmeText) {
    WriteBytes("tavrel.dat", data);
    WriteBytes("TavrelPD.dat", pattern);
    WriteBytes("TavrelPD.txt", readme);
}

} // namespace tavrelpd::testing
