#pragma once

#include <string>

namespace tavrelpd {

// The one run-time record of the core operations and the main window. Data texts are byte
// strings exactly as read from their files.
struct AppState {
    std::string txtData;       // what the last Apply wrote, or before any Apply the start-up data
    std::string txtTavrelPD;   // the template
    std::string txtTavrel;     // the data file as it was at start-up; never changed afterwards
    std::string txtOldDscrptn; // the marker the description replaces
    std::string strNoFile;     // the file being read, or the one that failed to load
    std::string txtWritten;    // the bytes this run last wrote to the data file
    bool blnAppliedDscrptn = false; // some Apply has written the data file
    bool blnDscrptnErr = false;     // the main window's caption shows an error
};

} // namespace tavrelpd
