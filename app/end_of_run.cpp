#include "end_of_run.h"

#include "exit_status.h"
#include "tell.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/overloaded.h"

namespace tavrelpd {
namespace {

std::string WhileKept(KeptBy keptBy) {
    switch (keptBy) {
    case KeptBy::Guardian:
        return "its guardian keeps the content and tries again every few seconds until it can put "
               "it back or save it";
    case KeptBy::Journal:
        return "the journal that holds it is kept for the next try";
    case KeptBy::Window:
        break;
    }
    return "the window stays open, so that the content is not lost";
}

// Saves the start-up content and ends the line that says why it had to be saved.
Settlement Saving(const RunWrites &writes, const RunPlace &place, const std::string &why,
                  int status, KeptBy keptBy) {
    const auto saved = SaveRecoveryFile(place.recovery, place.folder, writes.startUp);
    if (const auto *recovery = std::get_if<Saved>(&saved)) {
        return {status, why + "; its start-up content is saved in " + Readable(recovery->path)};
    }
    return {std::nullopt, why + "; nor could its start-up content be saved: " +
                              std::get<NotSaved>(saved).reason + "; " + WhileKept(keptBy)};
}

// Puts the data file back, or keeps its start-up content safe in a recovery file, and says what
// the user must know.
Settlement PutBackOrSave(RunWrites &writes, WriteWitness *witness, const RunPlace &place,
                         bool userMayTryAgain, KeptBy keptBy) {
    const std::string file = Quoted(place.DataFile());
    const auto cannot = [&](const std::string &why) -> Settlement {
        if (userMayTryAgain) {
            return {std::nullopt, why + "; Exit tries again"};
        }
        return Saving(writes, place, why, kDataFileNotRestored, keptBy);
    };
    return std::visit(
        Overloaded{
            [](const Untouched &) {
                return Settlement{kEndedWell, {}};
            },
            [](const Written &) {
                return Settlement{kEndedWell, {}, true};
            },
            [&](const ChangedElsewhere &) {
                return Saving(writes, place,
                              file + " was changed by another program since the last Apply, "
                                     "and is kept as it is",
                              kEndedWell, keptBy);
            },
            [&](const DataFileGone &) {
                return Saving(writes, place, file + " was removed during the run, and is left so",
                              kEndedWell, keptBy);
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
        RestoreDataFile(writes, witness));
}

} // namespace

Settlement EndOfRun::Try(bool userMayTryAgain, KeptBy keptBy) {
    Settlement settlement = PutBackOrSave(writes_, witness_, place_, userMayTryAgain, keptBy);
    if (settlement.status) {
        now_ = State::Settled;
        status_ = settlement.status;
        if (settled_) {
            settled_(settlement);
        }
    }
    return settlement;
}

bool EndOfRun::UserEnds() {
    if (HasEnded()) {
        return true;
    }
    const Settlement settlement = Try(now_ == State::Running, KeptBy::Window);
    Tell(settlement.line);
    if (!settlement.status) {
        now_ = State::RoomAsked;
    }
    return settlement.status.has_value();
}

int EndOfRun::MustEnd() {
    if (!HasEnded()) {
        const Settlement settlement = Try(false, KeptBy::Guardian);
        Tell(settlement.line);
        if (!settlement.status) {
            now_ = State::LeftToTheGuardian;
            status_ = kDataFileNotRestored;
        }
    }
    return *status_;
}

Settlement EndOfRun::EndWithoutTheUser(KeptBy keptBy) {
    return Try(false, keptBy);
}

} // namespace tavrelpd
