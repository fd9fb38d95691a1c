#pragma once

#include <functional>
#include <future>
#include <new>
#include <optional>
#include <system_error>

namespace tavrelpd {

// Work done on a thread of its own while the caller goes on, where it is worth one; where it is
// not, or no thread can be started, it is done when first asked for.
template <typename Result> class Beside {
public:
    Beside(bool worthAThread, std::function<Result()> work) : work_(std::move(work)) {
        if (!worthAThread) {
            return;
        }
        try {
            beside_ = std::async(std::launch::async, work_);
        } catch (const std::system_error &) {
            // done when asked for
        } catch (const std::bad_alloc &) {
            // the same
        }
    }

    const Result &Get() {
        if (!done_) {
            done_ = beside_.valid() ? beside_.get() : work_();
        }
        return *done_;
    }
    // The result itself, moved out, for one that cannot be copied: asked for once, not with Get.
    Result Take() {
        Get();
        Result taken = std::move(*done_);
        done_.reset();
        return taken;
    }

private:
    std::function<Result()> work_;
    std::optional<Result> done_;
    std::future<Result> beside_; // waited for, if still running, as it goes
};

} // namespace tavrelpd
