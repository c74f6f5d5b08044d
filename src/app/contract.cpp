#include "app/contract.h"

#include "app/registry.h"
#include "core/config/config.h"
#include "core/util/error_kinds.h"
#include "core/util/log_level.h"

namespace zerlino {

namespace {

// The words ServiceManager::status() and startType() answer with.
constexpr const char* kServiceStates[] = {"Running", "Stopped", "NotInstalled", "Unknown"};
struct StartType {
    const char* value;
    const char* label;
};
constexpr StartType kStartTypes[] = {
    {"auto_delayed", "Automatisch (Verzögert) - Empfohlen"},
    {"auto", "Automatisch"},
    {"manual", "Manuell"},
    {"disabled", "Deaktiviert"},
};

nlohmann::json describeOperations() {
    nlohmann::json out = nlohmann::json::object();
    const Registry& registry = operations();
    for (const std::string& name : registry.names()) {
        const Signature& signature = *registry.signature(name);
        nlohmann::json parameters = nlohmann::json::array();
        for (const Parameter& p : signature.parameters) parameters.push_back({{"name", p.name}, {"type", p.type}});
        out[name] = {{"parameters", std::move(parameters)}, {"result", signature.result}};
    }
    return out;
}

}  // namespace

nlohmann::json describeContract() {
    nlohmann::json kinds = nlohmann::json::array();
    for (ErrorKind kind : kErrorKinds) kinds.push_back(errorKindName(kind));
    nlohmann::json eventLevels = nlohmann::json::array();
    for (LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        eventLevels.push_back(levelName(level));
    nlohmann::json startTypes = nlohmann::json::array();
    for (const StartType& t : kStartTypes) startTypes.push_back({{"value", t.value}, {"label", t.label}});
    return {
        {"settings", describeSettings()},
        {"operations", describeOperations()},
        {"modes", {{"words", kModeWords}, {"alone", {"pages"}}}},
        {"errorKinds", std::move(kinds)},
        {"serviceStates", kServiceStates},
        {"serviceStartTypes", std::move(startTypes)},
        // The second argument of "process:log": the line's level, by which the
        // window and the command line colour and count it.
        {"logLevels", std::move(eventLevels)},
    };
}

}  // namespace zerlino
