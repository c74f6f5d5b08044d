#pragma once
// The bridge's worker pool. Each connection holds a worker for its whole
// life (the event stream forever, a long analysis for minutes), so the pool
// grows whenever every worker is busy instead of making requests wait
// behind them; idle workers are reused.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace zerlino {

class ElasticTaskQueue final : public httplib::TaskQueue {
public:
    // Beyond `maxWorkers` further connections wait for a free worker.
    explicit ElasticTaskQueue(size_t maxWorkers = 256) : maxWorkers_(maxWorkers) {}
    ~ElasticTaskQueue() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    size_t workerCount();

private:
    void work();

    const size_t maxWorkers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace zerlino
