#pragma once

// The three files of a working folder, small and of our own, for the window tests.

#include "scratch_directory.h"

#include <string>

namespace tavrelpd::testing {

inline const std::string kStartUpData = "; settings\r\ndescription=start-up\r\n";
inline const std::string kLayout = "; settings\r\ndescription=??//TavrelPD//??\r\n";
inline const std::string kReadmeText = "Readme of the folder\r\n";

inline void WriteProgramFolder() {
    WriteBytes("tavrel.dat", kStartUpData);
    WriteBytes("TavrelPD.dat", kLayout);
    WriteBytes("TavrelPD.txt", kReadmeText);
}

} // namespace tavrelpd::testing
