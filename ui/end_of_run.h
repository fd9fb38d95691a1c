#pragma once

#include "tavrelpd/app_state.h"

namespace tavrelpd {

// Puts the data file's start-up content back once, however the run ends: through the window's
// close handling, or through exit(), as Qt ends a program whose display has gone away. With no
// window left to show a failure, its reason goes to standard error.
class EndOfRun {
public:
    explicit EndOfRun(const AppState &state);
    ~EndOfRun();
    EndOfRun(const EndOfRun &) = delete;
    EndOfRun &operator=(const EndOfRun &) = delete;

    // Restores at the first call; returns the program's exit status.
    int Finish();

private:
    const AppState &state_;
    bool finished_ = false;
    int status_ = 0;
};

} // namespace tavrelpd
