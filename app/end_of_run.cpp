#include "end_of_run.h"

#include "exit_status.h"
#include "recovery_file.h"
#include "tell.h"

#include "tavrelpd/data_files.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <exception>

namespace tavrelpd {
namespace {

EndOfRun *current = nullptr;
std::terminate_handler previousTerminate = nullptr;

// exit() runs this, as Qt calls it when the display goes away; a failed restore changes the
// status that the program ends with.
void EndAtExit() {
    if (current == nullptr) {
        return;
    }
    const int status = current->MustEnd("the program is being ended");
    if (status != kEndedWell) {
        std::_Exit(status);
    }
}

void EndOnTerminate() {
    if (current != nullptr) {
        current->MustEnd("an error that nothing handled");
    }
    previousTerminate();
}

QString DataFilePath() {
    return QDir::current().absoluteFilePath(QString::fromLatin1(kDataFileName));
}

QString CannotRestore(std::string_view why, const std::string &reason) {
    const QString because =
        why.empty() ? QString()
                    : QString::fromUtf8(why.data(), qsizetype(why.size())) + QStringLiteral("; ");
    return QStringLiteral("%1could not put the start-up content of '%2' back: %3")
        .arg(because, DataFilePath(), QString::fromStdString(reason));
}

// Where the start-up content went instead, to end the line that says it could not go back.
QString SavedForLater(std::string_view startUpContent) {
    const auto saved = SaveRecoveryFile(startUpContent);
    if (const auto *recovery = std::get_if<Saved>(&saved)) {
        return QStringLiteral("; it is saved in %1").arg(recovery->path);
    }
    return QStringLiteral("; nor could it be saved: %1").arg(std::get<NotSaved>(saved).reason);
}

} // namespace

EndOfRun::EndOfRun(const AppState &state) : state_(state) {
    static const bool registered = std::atexit(EndAtExit) == 0;
    (void)registered;
    current = this;
    previousTerminate = std::set_terminate(EndOnTerminate);
}

EndOfRun::~EndOfRun() {
    std::set_terminate(previousTerminate);
    current = nullptr;
}

bool EndOfRun::UserEnds() {
    if (!ended_) {
        if (!Restore({}, true)) {
            return false;
        }
        ended_ = true;
    }
    QCoreApplication::exit(status_);
    return true;
}

int EndOfRun::MustEnd(std::string_view why) {
    if (!ended_) {
        ended_ = true;
        Restore(why, false);
    }
    return status_;
}

bool EndOfRun::Restore(std::string_view why, bool mayTryAgain) {
    const RestoreResult restored = RestoreDataFile(state_);
    if (std::holds_alternative<ChangedElsewhere>(restored)) {
        Tell(QStringLiteral("'%1' was changed by another program since the last Apply, and is "
                            "kept as it is")
                 .arg(DataFilePath()));
    }
    const auto *failed = std::get_if<WriteFailed>(&restored);
    if (failed == nullptr) {
        return true;
    }
    const QString cannot = CannotRestore(why, failed->reason);
    if (mayTryAgain && !failedBefore_) {
        failedBefore_ = true;
        Tell(cannot + QStringLiteral("; Exit tries again"));
        return false;
    }
    status_ = kDataFileNotRestored;
    Tell(cannot + SavedForLater(state_.txtTavrel));
    return true;
}

} // namespace tavrelpd
