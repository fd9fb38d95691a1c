/*
 * The newest EndOfRun is also reachable from an exit handler; the first call of Finish() restores,
 * and later ones return the stored status.
 */
#include "end_of_run.h"

#include "tavrelpd/data_files.h"

#include <cstdio>
#include <cstdlib>

namespace tavrelpd {
namespace {

EndOfRun *current = nullptr;

void FinishAtExit() {
    if (current != nullptr) {
        current->Finish();
    }
}

} // namespace

EndOfRun::EndOfRun(const AppState &state) : state_(state) {
    // Registered once per process, however many objects are made.
    static const bool registered = std::atexit(FinishAtExit) == 0;
    (void)registered;
    current = this;
}

EndOfRun::~EndOfRun() {
    // The exit handler must not reach a destroyed object, while a newer one stays current.
    if (current == this) {
        current = nullptr;
    }
}

int EndOfRun::Finish() {
    if (finished_) {
        return status_;
    }
    // Set before the restore, so a failed one is not tried again.
    finished_ = true;
    const RestoreResult restored = RestoreDataFile(state_);
    if (const auto *failed = std::get_if<WriteFailed>(&restored)) {
        std::fprintf(stderr, "tavrelpd: could not put the start-up content of '%s' back: %s\n",
                     kDataFileName.data(), failed->reason.c_str());
        status_ = EXIT_FAILURE;
    }
    return status_;
}

} // namespace tavrelpd
