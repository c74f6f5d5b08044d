#pragma once
// The time source of code that waits: tests hand in a clock whose sleeps
// only advance its own time, so waits of minutes run in no time.

#include <chrono>
#include <memory>

namespace zerlino {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(Duration d) = 0;
};

// The monotonic system clock and real sleeps.
std::shared_ptr<Clock> systemClock();

}  // namespace zerlino
