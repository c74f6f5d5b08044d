#pragma once
// Shared bits of the automation tests: a clock that only moves when code
// sleeps on it, a thread-safe line recorder, bounded waiting and small files.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/util/clock.h"
#include "core/util/files.h"

namespace zerlino::test {

class FakeClock final : public Clock {
public:
    TimePoint now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepFor(Duration d) override {
        std::function<void(Duration)> hook;
        {
            std::lock_guard lock(mutex_);
            now_ += d;
            hook = onSleep;
        }
        if (hook) hook(d);
    }
    // Seconds of virtual time since the clock was made.
    double elapsedSeconds() {
        std::lock_guard lock(mutex_);
        return std::chrono::duration<double>(now_ - TimePoint{}).count();
    }
    std::function<void(Duration)> onSleep;

private:
    std::mutex mutex_;
    TimePoint now_{};
};

class Lines {
public:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int countContaining(std::string_view part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    std::function<void(std::string_view)> sink() {
        return [this](std::string_view line) { add(line); };
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls `condition` until it holds or `limit` has passed; true when it held.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zerlino::test
