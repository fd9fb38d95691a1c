#include "end_of_run.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/data_files.h"

namespace tavrelpd {
namespace {

template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

// Saves the start-up content and ends the line that says why it had to be saved.
std::optional<int> Saving(const AppState &state, const RunPlace &place, const std::string &why,
                          int status, IfNotBack ifNotBack) {
    const auto saved = SaveRecoveryFile(place.recovery, place.folder, state.txtTavrel);
    if (const auto *recovery = std::get_if<Saved>(&saved)) {
        Tell(why + "; its start-up content is saved in " + Readable(recovery->path));
        return status;
    }
    const std::string notSaved =
        why + "; nor could its start-up content be saved: " + std::get<NotSaved>(saved).reason;
    if (ifNotBack == IfNotBack::SaveAnyway) {
        Tell(notSaved);
        return kDataFileNotRestored;
    }
    Tell(notSaved + "; the window stays open, so that the content is not lost");
    return std::nullopt;
}

} // namespace

std::optional<int> SettleDataFile(AppState &state, const RunPlace &place, IfNotBack ifNotBack) {
    const std::string file = Quoted(place.DataFile());
    const auto cannot = [&](const std::string &why) -> std::optional<int> {
        if (ifNotBack == IfNotBack::TryAgainLater) {
            Tell(why + "; Exit tries again");
            return std::nullopt;
        }
        return Saving(state, place, why, kDataFileNotRestored, ifNotBack);
    };
    return std::visit(
        Overloaded{
            [](const Untouched &) -> std::optional<int> { return kEndedWell; },
            [](const Written &) -> std::optional<int> { return kEndedWell; },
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

bool EndOfRun::UserEnds() {
    if (!status_) {
        const std::optional<int> status = SettleDataFile(
            state_, place_, triedBefore_ ? IfNotBack::SaveOrStay : IfNotBack::TryAgainLater);
        triedBefore_ = true;
        if (!status) {
            return false;
        }
        Settled(*status);
    }
    return true;
}

int EndOfRun::MustEnd() {
    if (!status_) {
        Settled(*SettleDataFile(state_, place_, IfNotBack::SaveAnyway));
    }
    return *status_;
}

void EndOfRun::Settled(int status) {
    status_ = status;
    settled_();
}

} // namespace tavrelpd
