#pragma once
// Runs work on the GTK main thread for a worker thread and waits for it.
// Once the main loop has ended, waiting calls get their fallback instead of
// waiting forever.

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>

namespace zerlino {

class MainThread {
public:
    template <class T>
    T call(std::function<T()> work, T fallback) {
        auto done = std::make_shared<std::promise<T>>();
        auto result = done->get_future();
        post([done, work] { done->set_value(work()); }, [done, fallback] { done->set_value(fallback); });
        return result.get();
    }

    // On the main thread after its loop ended: cancels what is queued and
    // refuses new work.
    void close();

private:
    struct Task {
        std::function<void()> run;
        std::function<void()> cancel;
        MainThread* owner;
        unsigned source = 0;
    };
    void post(std::function<void()> run, std::function<void()> cancel);
    static int dispatch(void* task);

    std::mutex mutex_;
    std::set<Task*> queued_;
    bool closed_ = false;
};

}  // namespace zerlino
