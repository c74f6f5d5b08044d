#pragma once
// File and folder dialogs answered by the page itself: used when the
// program serves its UI to a browser because no window can be opened. A
// dialog request goes to the page over the event stream ("dialog" frames);
// the page shows its own chooser and posts the answer back. The calling
// operation waits for that answer on its worker thread.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/event_hub.h"
#include "app/platform.h"

namespace zerlino {

class PageDialogs final : public Dialogs {
public:
    explicit PageDialogs(std::shared_ptr<EventHub> hub);

    Result<std::string> openFile(const std::string& title, const std::vector<Filter>& filters) override;
    Result<std::string> chooseFolder(const std::string& title) override;
    Result<std::string> saveFile(const std::string& title, const std::string& defaultName,
                                 const std::vector<Filter>& filters) override;

    // The page's answer: a path, or nothing for cancel. False when no dialog
    // with that id is open.
    bool answer(int64_t id, const std::optional<std::string>& path);

    // "dialog" frames of every open request, for a page that connects late.
    std::vector<std::string> openRequests() const;

    // Cancels every open dialog (the bridge is stopping).
    void cancelAll();

private:
    Result<std::string> ask(nlohmann::json request);

    struct Pending {
        nlohmann::json request;
        std::promise<std::optional<std::string>> answer;
    };

    std::shared_ptr<EventHub> hub_;
    mutable std::mutex mutex_;
    int64_t nextId_ = 1;
    std::map<int64_t, std::shared_ptr<Pending>> pending_;
    bool stopped_ = false;
};

}  // namespace zerlino
