#pragma once

#include "run_place.h"

#include "tavrelpd/app_state.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrelpd {

// What the end of a run does when the data file cannot be put back.
enum class IfNotBack {
    TryAgainLater, // the user is at the window and may make room first: say so, and wait
    SaveOrStay,    // save the start-up content; if that fails too, the window stays
    KeepTrying,    // nobody is at the window: save it, or keep it and try again later
    KeepJournal,   // an earlier run's: save it, or leave its journal for the next start
};

// What came of settling the data file: the exit status, or nothing while the start-up content is
// neither back nor saved; and the line the user must read, if any.
struct Settlement {
    std::optional<int> status;
    std::string line;
    bool putBack = false; // the start-up content was written back
};

// Puts the data file back, or keeps its start-up content safe in a recovery file, and says what
// the user must know. Only while the content is neither back nor saved is there no status: the
// caller keeps the content and lets the user, or the passing time, make room. Whenever the data
// file stays other than as it was found, its start-up content is in a recovery file that the line
// names.
Settlement SettleDataFile(AppState &state, const RunPlace &place, IfNotBack ifNotBack);

// The end of the run in the main process: once, whichever way it comes. Once it is settled,
// `settled` runs: the guardian goes, and no Apply writes again.
class EndOfRun {
public:
    EndOfRun(AppState &state, const RunPlace &place,
             std::function<void(const Settlement &)> settled)
        : state_(state), place_(place), settled_(std::move(settled)) {}

    // The user ends the run (Exit, the close box, Ctrl+Q); false while the start-up content is
    // neither back nor saved, so that the window stays.
    bool UserEnds();

    // The run ends without the user (the event loop ended, the window was destroyed). Where the
    // start-up content is neither back nor saved, the guardian is left to keep trying.
    int MustEnd();

    int Status() const { return status_.value_or(0); }
    bool HasEnded() const { return status_.has_value(); }

private:
    // Settles once it can; once it has, the guardian goes.
    std::optional<int> Settle(IfNotBack ifNotBack);

    AppState &state_;
    const RunPlace &place_;
    std::function<void(const Settlement &)> settled_;
    bool triedBefore_ = false;
    std::optional<int> status_;
};

} // namespace tavrelpd
