#pragma once

#include "earlier_runs.h"
#include "end_of_run.h"
#include "guardian.h"
#include "one_copy.h"
#include "run_control.h"
#include "run_place.h"

#include "tavrelpd/app_state.h"
#include "tavrelpd/journal.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrelpd {

// One run of the program in one folder, from the folder's lock to the end of the run: it owns the
// run's state, its place, the lock, the guardian, the journal and the end. It is made before any
// window, and a window sees it only as a RunControl. Every write of the data file is told to the
// journal, durably, and to the guardian before it is made.
class Run final : public RunControl, private WriteWitness {
public:
    // Why a run could not begin: the program does not start.
    struct Refused {
        int status;
        std::string line;
    };

    // Begins a run in the folder that `locked` holds: works there from now on, settles what an
    // earlier run there left undone, reads the three files and starts the guardian.
    static std::variant<std::unique_ptr<Run>, Refused> Begin(Locked locked);

    ~Run() override;
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    ApplyOutcome Apply(std::string_view description) override;
    SharedText DataText() const override { return state_.txtData; }
    bool UserEnds() override { return end_.UserEnds(); }
    bool HasEnded() const override { return end_.HasEnded(); }

    // The run ends without the user; its exit status.
    int MustEnd() { return end_.MustEnd(); }
    int Status() const { return end_.Status(); }

    const RunPlace &Place() const { return place_; }
    const Locked &Lock() const { return locked_; }
    // What the start found: the readme and the load's result, taken once by the window.
    LoadedFolder TakeLoaded() { return std::move(loaded_); }
    // What was done about an earlier run's journal, when something was.
    const std::string &EarlierRun() const { return earlierRun_; }
    // Once the window is first drawn, off the start's way: the journal is made ahead of the first
    // Apply, on a thread of its own, so that the first Apply only adds its record to it.
    void MakeJournalAhead();

private:
    Run(Locked locked, RunPlace place);

    std::optional<std::string> Before(const Fingerprint &text, const FileIdentity &file,
                                      bool needsNoSync) override;
    void After(bool written) override;
    void Settled(const Settlement &settlement);

    Locked locked_;
    RunPlace place_;
    AppState state_;
    LoadedFolder loaded_;
    std::string earlierRun_;
    bool mayApply_ = false;
    std::optional<Journal> journal_;
    std::unique_ptr<Guardian> guardian_;
    EndOfRun end_;
};

} // namespace tavrelpd
