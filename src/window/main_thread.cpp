#include "window/main_thread.h"

#include <glib.h>

namespace zerlino {

void MainThread::post(std::function<void()> run, std::function<void()> cancel) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            auto* task = new Task{std::move(run), std::move(cancel), this};
            queued_.insert(task);
            task->source = g_idle_add_full(G_PRIORITY_DEFAULT, &MainThread::dispatch, task, nullptr);
            return;
        }
    }
    cancel();
}

int MainThread::dispatch(void* raw) {
    auto* task = static_cast<Task*>(raw);
    {
        std::lock_guard lock(task->owner->mutex_);
        task->owner->queued_.erase(task);
    }
    task->run();
    delete task;
    return G_SOURCE_REMOVE;
}

void MainThread::close() {
    std::set<Task*> left;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        left.swap(queued_);
    }
    for (Task* task : left) {
        g_source_remove(task->source);
        task->cancel();
        delete task;
    }
}

}  // namespace zerlino
