#include "run.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tavrelpd {
namespace {

// An earlier run killed while it replaced the data file left its new file behind.
void TellOfLeftovers(const std::vector<Leftover> &leftovers) {
    for (const Leftover &leftover : leftovers) {
        const std::string left = Quoted(leftover.name) +
                                 ", left by an earlier run that was killed while it wrote "
                                 "tavrel.dat";
        if (std::holds_alternative<std::monostate>(leftover.fate)) {
            Tell("removed " + left + "; it held what tavrel.dat holds");
        } else if (const auto *saved = std::get_if<Saved>(&leftover.fate)) {
            Tell("removed " + left + "; what it held is saved in " + Quoted(saved->path));
        } else {
            Tell("kept " + left + ", for what it holds could not be saved elsewhere: " +
                 std::get<NotSaved>(leftover.fate).reason);
        }
    }
}

} // namespace

Run::Run(Locked locked, RunPlace place)
    : locked_(std::move(locked)), place_(std::move(place)),
      end_(state_.writes, state_.witness, place_,
           [this](const Settlement &settlement) { Settled(settlement); }) {}

Run::~Run() = default;

std::variant<std::unique_ptr<Run>, Run::Refused> Run::Begin(Locked locked) {
    // From here on every file is read and written in that folder, by the names it holds.
    if (::fchdir(locked.folder.get()) != 0) {
        return Refused{kBadCommandLine,
                       "cannot work in the folder: " + std::string(std::strerror(errno))};
    }
    std::unique_ptr<Run> run(
        new Run(std::move(locked), RunPlace{WholePath(), UsualRecoveryPlaces()}));
    const EarlierRunSettled earlier = SettleEarlierRuns(run->locked_, run->place_);
    if (!earlier.settled) {
        return Refused{kCannotKeepSafe, earlier.line +
                                            "; not starting, for this run would take "
                                            "the earlier run's text for tavrel.dat's own"};
    }
    const std::optional<std::string> lastEnd =
        TakeEndNote(run->locked_.place.get(), run->locked_.endNoteName);
    for (const std::string &said :
         {lastEnd ? "when the last run here ended: " + *lastEnd : std::string(), earlier.line}) {
        if (!said.empty()) {
            Tell(said);
            run->earlierRun_ += (run->earlierRun_.empty() ? "" : "; ") + said;
        }
    }
    run->loaded_.loaded = LoadDataFiles(run->state_, run->loaded_.readme);
    TellOfLeftovers(ClearLeftovers(run->place_.recovery, run->place_.folder,
                                   run->state_.txtTavrel(), earlier.texts));
    run->journal_.emplace(run->locked_.place.get(), run->locked_.journalName, run->place_.folder,
                          run->state_.writes);

    auto started = Guardian::Start(run->state_, run->place_,
                                   {run->locked_.lock.get(), run->locked_.folder.get()},
                                   {run->locked_.place.get(), run->locked_.journalName,
                                    run->locked_.endNoteName, run->locked_.socketPath});
    if (const auto *failed = std::get_if<std::string>(&started)) {
        return Refused{kCannotKeepSafe, *failed + "; not starting, for a crash would then leave "
                                                  "the data file changed"};
    }
    run->guardian_ = std::move(std::get<std::unique_ptr<Guardian>>(started));
    run->state_.witness = run.get();
    run->mayApply_ = LetsApply(run->loaded_.loaded);
    return run;
}

// After the guardian's fork, which a second thread would make unsafe; never after the end, which
// has tidied the journal away.
void Run::MakeJournalAhead() {
    if (mayApply_ && !HasEnded()) {
        journal_->MakeAhead();
    }
}

ApplyOutcome Run::Apply(std::string_view description) {
    // Once the run has ended, its journal and guardian are gone, and nothing would undo a further
    // write.
    if (HasEnded()) {
        return WriteFailed{"the run has ended"};
    }
    return ApplyDescription(state_, description);
}

// The journal first, durably, so that what undoes the write is on disk before it; then the
// guardian.
std::optional<std::string> Run::Before(const Fingerprint &text, const FileIdentity &file,
                                       bool needsNoSync) {
    if (std::optional<std::string> refused = journal_->Before(text, file, needsNoSync)) {
        return refused;
    }
    if (std::optional<std::string> refused = guardian_->Before(text, file, needsNoSync)) {
        journal_->After(false);
        return refused;
    }
    return std::nullopt;
}

void Run::After(bool written) {
    journal_->After(written);
    guardian_->After(written);
}

// Settled: nothing is left to undo, and the guardian may go. What the user must know of it is
// said again at the next start there, in the window.
void Run::Settled(const Settlement &settlement) {
    // The guardian is dismissed last: until then, it is still there to finish if the program dies
    // between these steps.
    if (!settlement.line.empty()) {
        LeaveEndNote(locked_.place.get(), locked_.endNoteName, settlement.line);
    }
    journal_->Remove();
    guardian_->Ended();
}

} // namespace tavrelpd
