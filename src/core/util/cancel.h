#pragma once
// Cancellation of a running operation. The caller keeps a CancelSource and
// hands its token (cheap to copy) to the work, which checks it between pages,
// documents and OCR pages and ends with an error of kind Cancelled. A default
// token is never cancelled. Requesting is a store to a lock-free atomic, so a
// signal handler may do it (CancelSource::flag()).

#include <atomic>
#include <memory>

#include "core/util/error.h"

namespace zerlino {

// The text of a cancelled run.
inline constexpr const char* kCancelledText = "Abgebrochen";

class CancelToken {
public:
    CancelToken() = default;
    // A token that follows a flag living for the whole process (a signal
    // handler's flag).
    static CancelToken watching(const std::atomic<bool>& processFlag) {
        return CancelToken(std::shared_ptr<const std::atomic<bool>>(&processFlag, [](const std::atomic<bool>*) {}));
    }

    bool cancelled() const {
        return (flag_ && flag_->load(std::memory_order_relaxed)) || (also_ && also_->cancelled());
    }
    // A token that is cancelled when this one or `other` is (a run's own
    // cancel button and the process's interrupt).
    CancelToken orWhen(const CancelToken& other) const {
        CancelToken both = *this;
        if (!other.flag_ && !other.also_) return both;
        if (!both.flag_ && !both.also_) return other;
        // A token that follows another already keeps following it.
        both.also_ = std::make_shared<const CancelToken>(both.also_ ? both.also_->orWhen(other) : other);
        return both;
    }
    // An error of kind Cancelled once cancellation was requested.
    Result<> check() const {
        if (cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
        return {};
    }

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<const std::atomic<bool>> flag) : flag_(std::move(flag)) {}
    std::shared_ptr<const std::atomic<bool>> flag_;
    std::shared_ptr<const CancelToken> also_;
};

class CancelSource {
public:
    CancelSource() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    CancelToken token() const { return CancelToken(flag_); }
    void cancel() { flag_->store(true, std::memory_order_relaxed); }
    bool cancelled() const { return flag_->load(std::memory_order_relaxed); }
    // The flag itself, for a signal handler; it lives as long as this source
    // or any of its tokens.
    std::atomic<bool>* flag() const { return flag_.get(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace zerlino
