#pragma once
// Fan-out of server-sent-event frames to the connected event streams.
// Every stream has its own queue, so frames reach each listener in the
// order they were published; a frame published while nobody listens is
// dropped.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"

namespace zerlino {

class EventHub : public std::enable_shared_from_this<EventHub> {
public:
    struct Listener;

    // Frames returned by `greeting` are queued for a new listener before
    // anything published after it subscribed (used to replay open dialogs).
    void setGreeting(std::function<std::vector<std::string>()> greeting);

    std::shared_ptr<Listener> subscribe();
    void unsubscribe(const std::shared_ptr<Listener>& listener);

    // One SSE frame "event: <type>\ndata: <json>\n\n".
    static std::string frame(const std::string& type, const nlohmann::json& data);
    void publish(const std::string& frame);

    // Waits up to `maxWait` for frames of `listener` and moves them to `out`.
    // Returns false once the hub is closed.
    bool next(Listener& listener, std::vector<std::string>& out, std::chrono::milliseconds maxWait);

    size_t listenerCount() const;
    void close();

    // The sink handed to App::startup: App events as "app" frames. It keeps
    // the hub alive, so a late event after the bridge stopped is dropped safely.
    // The hub must be owned by a shared_ptr.
    std::shared_ptr<EventSink> appSink();

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    std::function<std::vector<std::string>()> greeting_;
    bool closed_ = false;
};

struct EventHub::Listener {
    std::deque<std::string> queue;
};

}  // namespace zerlino
