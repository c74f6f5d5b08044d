#include "core/util/clock.h"

#include <thread>

namespace zerlino {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

std::shared_ptr<Clock> systemClock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace zerlino
