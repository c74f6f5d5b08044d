#pragma once
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/app.h"

namespace zerlino {

// Prints every event as one JSON line {"event": name, "args": [...]} on
// standard error.
class JsonLineEventSink final : public EventSink {
public:
    void emit(const std::string& name, const nlohmann::json& args) override;

private:
    std::mutex mutex_;
};

}  // namespace zerlino
