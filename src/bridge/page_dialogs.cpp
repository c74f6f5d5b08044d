#include "bridge/page_dialogs.h"

namespace zerlino {

namespace {

nlohmann::json filtersJson(const std::vector<Dialogs::Filter>& filters) {
    auto out = nlohmann::json::array();
    for (const auto& f : filters) out.push_back({{"displayName", f.displayName}, {"pattern", f.pattern}});
    return out;
}

}  // namespace

PageDialogs::PageDialogs(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}

Result<std::string> PageDialogs::openFile(const std::string& title, const std::vector<Filter>& filters) {
    return ask({{"kind", "open"}, {"title", title}, {"filters", filtersJson(filters)}});
}

Result<std::string> PageDialogs::chooseFolder(const std::string& title) {
    return ask({{"kind", "folder"}, {"title", title}, {"filters", nlohmann::json::array()}});
}

Result<std::string> PageDialogs::saveFile(const std::string& title, const std::string& defaultName,
                                          const std::vector<Filter>& filters) {
    return ask({{"kind", "save"}, {"title", title}, {"defaultName", defaultName}, {"filters", filtersJson(filters)}});
}

Result<std::string> PageDialogs::ask(nlohmann::json request) {
    auto pending = std::make_shared<Pending>();
    int64_t id = 0;
    // Never hold mutex_ while asking the hub: the hub calls openRequests()
    // under its own lock when a page connects.
    if (hub_->listenerCount() == 0) return fail("Kein Dialog möglich: die Oberfläche ist nicht geöffnet");
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return std::string();
        id = nextId_++;
        request["id"] = id;
        pending->request = request;
        pending_[id] = pending;
    }
    auto answer = pending->answer.get_future();
    hub_->publish(EventHub::frame("dialog", request));
    std::optional<std::string> path = answer.get();
    return path.value_or(std::string());
}

bool PageDialogs::answer(int64_t id, const std::optional<std::string>& path) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return false;
        pending = it->second;
        pending_.erase(it);
    }
    pending->answer.set_value(path);
    // Other pages showing the same request close their chooser.
    hub_->publish(EventHub::frame("dialog-closed", {{"id", id}}));
    return true;
}

std::vector<std::string> PageDialogs::openRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> frames;
    for (const auto& [id, p] : pending_) frames.push_back(EventHub::frame("dialog", p->request));
    return frames;
}

void PageDialogs::cancelAll() {
    std::map<int64_t, std::shared_ptr<Pending>> open;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        open.swap(pending_);
    }
    for (auto& [id, p] : open) p->answer.set_value(std::nullopt);
}

}  // namespace zerlino
