#include "bridge/task_queue.h"

namespace zerlino {

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && workers_.size() < maxWorkers_) workers_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void ElasticTaskQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping and nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void ElasticTaskQueue::shutdown() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& t : workers) t.join();
}

size_t ElasticTaskQueue::workerCount() {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

}  // namespace zerlino
