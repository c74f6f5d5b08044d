#include "cli/event_printer.h"

#include <unistd.h>

namespace zerlino {

void JsonLineEventSink::emit(const std::string& name, const nlohmann::json& args) {
    std::string line = nlohmann::json{{"event", name}, {"args", args}}.dump(-1, ' ', false,
                                                                          nlohmann::json::error_handler_t::replace);
    line += '\n';
    std::lock_guard lock(mutex_);
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zerlino
