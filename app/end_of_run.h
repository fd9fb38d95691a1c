#pragma once

#include "run_place.h"

#include "tavrelpd/app_state.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrelpd {

// Who keeps the start-up content while it can be neither put back nor saved.
enum class KeptBy {
    Window,   // the window stays open, so that the user may make room
    Guardian, // the guardian keeps it, and tries again every few seconds
    Journal,  // the journal that holds it stays, for the next start to try again
};

// What came of one try at the end: the exit status, or nothing while the start-up content is
// neither back nor saved; and the line the user must read, if any.
struct Settlement {
    std::optional<int> status;
    std::string line;
    bool putBack = false; // the start-up content was written back
};

// The end of a run: one state machine, the same in the program, in its guardian and at the next
// start in the folder after both were killed (the journal's). Its states and moves:
//
//   Running ─────── an end ──────▶ put the data file back ──── done, or the file left to ─▶ Settled
//      ▲                                   │                   another program, its
//      │                                   │ cannot             content saved
//      │                                   ▼
//      ├── first Exit: "Exit tries again" ─┤ (the user may make room first)
//      │                                   ▼
//      │                          save the start-up content ── saved ──────────────────────▶
//      Settled │                                   │ cannot └────── KeptBy::Window ─────────────┤
//                                          ├─ KeptBy::Guardian ─▶ tried again later, or, in the
//                                          │                      program, LeftToTheGuardian
//                                          └─ KeptBy::Journal ──▶ the journal stays for the next
//                                                                 start
//
// Settled is final: `settled` runs once (the journal goes, the guardian is told), and no Apply
// writes again. LeftToTheGuardian is final in the program too: it ends, and its guardian, never
// told that the run ended, does the end in its place. Whenever the data file stays other than as
// it was found, its start-up content is in a recovery file that the line names.
class EndOfRun {
public:
    // The end of the run whose writes are `writes`; `witness`, where it is set by the time the run
    // ends, hears of the end's own write as of any other.
    EndOfRun(RunWrites &writes, WriteWitness *const &witness, const RunPlace &place,
             std::function<void(const Settlement &)> settled = nullptr)
        : writes_(writes), witness_(witness), place_(place), settled_(std::move(settled)) {}

    // The user ends the run (Exit, the close box, Ctrl+Q); false while the window must stay.
    bool UserEnds();

    // The program's run ends without the user (the event loop ended, the window was destroyed):
    // its exit status. Where the content is neither back nor saved, the guardian takes over.
    int MustEnd();

    // One try at the end where no user is at a window to try again: the guardian's, or the
    // journal's at the next start; `keptBy` keeps the content where it can be neither put back
    // nor saved.
    Settlement EndWithoutTheUser(KeptBy keptBy);

    int Status() const { return status_.value_or(0); }
    bool HasEnded() const { return now_ == State::Settled || now_ == State::LeftToTheGuardian; }

private:
    enum class State { Running, RoomAsked, Settled, LeftToTheGuardian };

    Settlement Try(bool userMayTryAgain, KeptBy keptBy);

    RunWrites &writes_;
    WriteWitness *const &witness_;
    const RunPlace &place_;
    std::function<void(const Settlement &)> settled_;
    State now_ = State::Running;
    std::optional<int> status_;
};

} // namespace tavrelpd
