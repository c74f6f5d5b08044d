#include "bridge/event_hub.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zerlino {

namespace {

class HubSink final : public EventSink {
public:
    explicit HubSink(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}
    void emit(const std::string& name, const nlohmann::json& args) override {
        hub_->publish(EventHub::frame("app", {{"name", name}, {"args", args}}));
    }

private:
    std::shared_ptr<EventHub> hub_;
};

}  // namespace

void EventHub::setGreeting(std::function<std::vector<std::string>()> greeting) {
    std::lock_guard lock(mutex_);
    greeting_ = std::move(greeting);
}

std::shared_ptr<EventHub::Listener> EventHub::subscribe() {
    auto listener = std::make_shared<Listener>();
    std::lock_guard lock(mutex_);
    if (greeting_)
        for (auto& f : greeting_()) listener->queue.push_back(std::move(f));
    listeners_.push_back(listener);
    return listener;
}

void EventHub::unsubscribe(const std::shared_ptr<Listener>& listener) {
    std::lock_guard lock(mutex_);
    std::erase(listeners_, listener);
}

std::string EventHub::frame(const std::string& type, const nlohmann::json& data) {
    // dump() escapes line ends, so the data stays on one "data:" line.
    return "event: " + type + "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n\n";
}

void EventHub::publish(const std::string& frame) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        for (auto& l : listeners_) l->queue.push_back(frame);
    }
    wake_.notify_all();
}

bool EventHub::next(Listener& listener, std::vector<std::string>& out, std::chrono::milliseconds maxWait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, maxWait, [&] { return closed_ || !listener.queue.empty(); });
    if (closed_) return false;
    while (!listener.queue.empty()) {
        out.push_back(std::move(listener.queue.front()));
        listener.queue.pop_front();
    }
    return true;
}

size_t EventHub::listenerCount() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

void EventHub::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
}

std::shared_ptr<EventSink> EventHub::appSink() { return std::make_shared<HubSink>(shared_from_this()); }

}  // namespace zerlino
