#include <exception>

#include "app/registry.h"

namespace zerlino {

const Registry& operations() {
    static const Registry registry = [] {
        Registry r;
        registerSmallOperations(r);
        registerSheetOperations(r);
        registerConfigOperations(r);
        registerUpdateOperations(r);
        registerDocumentOperations(r);
        registerPreviewOperations(r);
        registerAutomationOperations(r);
        registerServiceOperations(r);
        return r;
    }();
    return registry;
}

Result<nlohmann::json> callOperation(App& app, std::string_view name, const nlohmann::json& args) {
    const Registry::Handler* handler = operations().find(name);
    // A wrong call, not a missing file: no "not found" sentence for the user.
    if (!handler) return fail(ErrorKind::InvalidInput, "Unbekannte Operation: " + std::string(name));
    try {
        return (*handler)(app, args);
    } catch (const std::exception& e) {
        return fail("Fehler in " + std::string(name) + ": " + e.what());
    } catch (...) {
        return fail("Fehler in " + std::string(name) + ": unbekannte Ausnahme");
    }
}

}  // namespace zerlino
