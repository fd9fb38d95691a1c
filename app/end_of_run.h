#pragma once

#include "run_place.h"

#include "tavrelpd/app_state.h"

#include <functional>
#include <optional>

namespace tavrelpd {

// What the end of a run does when the data file cannot be put back.
enum class IfNotBack {
    TryAgainLater, // the user is at the window and may make room first: say so, and wait
    SaveOrStay,    // save the start-up content; if that fails too, the window stays
    SaveAnyway,    // the run ends now: save it, or say that it could not be saved
};

// Puts the data file back, or keeps its start-up content safe in a recovery file, and says on
// standard error whatever the user must know. Returns the exit status, or nothing while the
// start-up content is neither back nor saved: only a user at the window is left with that, to act
// and try again. Whenever the data file stays other than as it was found, its start-up content is
// in a recovery file that the line names.
std::optional<int> SettleDataFile(AppState &state, const RunPlace &place, IfNotBack ifNotBack);

// The end of the run in the main process: once, whichever way it comes. Once it is settled,
// `settled` runs: the guardian goes, and no Apply writes again.
class EndOfRun {
public:
    EndOfRun(AppState &state, const RunPlace &place, std::function<void()> settled)
        : state_(state), place_(place), settled_(std::move(settled)) {}

    // The user ends the run (Exit, the close box, Ctrl+Q); false while the start-up content is
    // neither back nor saved, so that the window stays.
    bool UserEnds();

    // The run ends without the user (the event loop ended, the window was destroyed).
    int MustEnd();

    int Status() const { return status_.value_or(0); }

private:
    void Settled(int status);

    AppState &state_;
    const RunPlace &place_;
    std::function<void()> settled_;
    bool triedBefore_ = false;
    std::optional<int> status_;
};

} // namespace tavrelpd
