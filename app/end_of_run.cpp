/*
 * Turns the outcome of restoring the data file into an exit status and a line for the user,
 * falling back to a recovery file where the start-up content is not put back. SettleDataFile makes
 * one attempt and leaves any retry to its caller. EndOfRun wraps it for the main process: it
 * remembers the first status reached, and with it whether the run is over, so that later calls do
 * not settle again.
 */
#include "end_of_run.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/data_files.h"

namespace tavrelpd {
namespace {

// Gathers the lambdas' call operators into one overload set. As none of them is generic, an
// outcome added to the variant without a handler fails to compile.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

// Saves the start-up content and ends the line that says why it had to be saved.
Settlement Saving(const AppState &state, const RunPlace &place, const std::string &why, int status,
                  IfNotBack ifNotBack) {
    // The status passed in is returned only if this save succeeds; otherwise there is none, which
    // tells the caller that the content exists nowhere but in its keeping.
    const auto saved = SaveRecoveryFile(place.recovery, place.folder, state.txtTavrel);
    if (const auto *recovery = std::get_if<Saved>(&saved)) {
        return {status, why + "; its start-up content is saved in " + Readable(recovery->path)};
    }
    const std::string notSaved =
        why + "; nor could its start-up content be saved: " + std::get<NotSaved>(saved).reason;
    switch (ifNotBack) {
    case IfNotBack::KeepTrying:
        return {std::nullopt, notSaved + "; its guardian keeps the content and tries again every "
                                         "few seconds until it can put it back or save it"};
    case IfNotBack::KeepJournal:
        return {std::nullopt, notSaved + "; the journal that holds it is kept for the next try"};
    // Reached by TryAgainLater as well as SaveOrStay: a file changed or removed by others is saved
    // at the first Exit, without passing through `cannot`.
    default:
        return {std::nullopt,
                notSaved + "; the window stays open, so that the content is not lost"};
    }
}

} // namespace

Settlement SettleDataFile(AppState &state, const RunPlace &place, IfNotBack ifNotBack) {
    const std::string file = Quoted(place.DataFile());
    const auto cannot = [&](const std::string &why) -> Settlement {
        // No recovery file is tried yet, so the user can first free the disk, say, and have the
        // file itself put back.
        if (ifNotBack == IfNotBack::TryAgainLater) {
            return {std::nullopt, why + "; Exit tries again"};
        }
        return Saving(state, place, why, kDataFileNotRestored, ifNotBack);
    };
    return std::visit(
        Overloaded{
            [](const Untouched &) {
                return Settlement{kEndedWell, {}};
            },
            [](const Written &) {
                // An empty line tells the user nothing; the flag lets the guardian tell this from
                // an untouched file, and leave a note.
                return Settlement{kEndedWell, {}, true};
            },
            [&](const ChangedElsewhere &) {
                return Saving(state, place,
                              file + " was changed by another program since the last Apply, "
                                     "and is kept as it is",
                              kEndedWell, ifNotBack);
            },
            [&](const DataFileGone &) {
                return Saving(state, place, file + " was removed during the run, and is left so",
                              kEndedWell, ifNotBack);
            },
            [&](const NotCompared &unread) {
                return cannot("could not read " + file +
                              " back to see whether another program "
                              "changed it (" +
                              unread.reason + "), so it is left as it is");
            },
            [&](const WriteFailed &failed) {
                return cannot("could not put the start-up content of " + file +
                              " back: " + failed.reason);
            },
        },
        RestoreDataFile(state));
}

std::optional<int> EndOfRun::Settle(IfNotBack ifNotBack) {
    const Settlement settlement = SettleDataFile(state_, place_, ifNotBack);
    if (!settlement.line.empty()) {
        Tell(settlement.line);
    }
    if (settlement.status) {
        // Set before the callback, so that HasEnded and Status already hold within it.
        status_ = settlement.status;
        settled_(settlement);
    }
    return settlement.status;
}

bool EndOfRun::UserEnds() {
    if (!status_) {
        // On a full disk the first Exit reports the failure and returns false; the second also
        // tries a recovery file, and ends the run with status 1 if that is saved.
        const IfNotBack ifNotBack = triedBefore_ ? IfNotBack::SaveOrStay : IfNotBack::TryAgainLater;
        triedBefore_ = true;
        return Settle(ifNotBack).has_value();
    }
    return true;
}

int EndOfRun::MustEnd() {
    if (!status_ && !Settle(IfNotBack::KeepTrying)) {
        // Set here without calling `settled_`, unlike in Settle. It also ensures that the optional
        // read below holds a value.
        status_ = kDataFileNotRestored; // the guardian, never told that the run ended, takes over
    }
    return *status_;
}

} // namespace tavrelpd
