#pragma once

#include "tavrelpd/app_state.h"

#include <string_view>

namespace tavrelpd {

// Puts the data file's start-up content back once, however the run ends. While the user can
// still act, a restore that fails does not end the program; once it must end, the start-up
// content goes to a recovery file rather than nowhere.
//
// Exactly one exists while the program runs; it also answers for exit() (as Qt calls when its
// display goes away) and for an exception that nothing caught.
class EndOfRun {
public:
    explicit EndOfRun(const AppState &state);
    ~EndOfRun();
    EndOfRun(const EndOfRun &) = delete;
    EndOfRun &operator=(const EndOfRun &) = delete;

    // The user ends the run (Exit, the close box, Ctrl+Q). True when the run has ended and the
    // event loop has been told to stop; false when the data file could not be put back for the
    // first time, so that the user may make room and try again.
    bool UserEnds();

    // The run must end now, for the reason given; returns the exit status.
    int MustEnd(std::string_view why);

    int Status() const { return status_; }

private:
    // Puts the data file back; false when that failed and nothing is settled yet.
    bool Restore(std::string_view why, bool mayTryAgain);

    const AppState &state_;
    bool ended_ = false;
    bool failedBefore_ = false;
    int status_ = 0;
};

} // namespace tavrelpd
