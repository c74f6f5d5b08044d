#include "app/app.h"
#include "app/registry.h"

namespace zerlino {

std::string App::GetAppVersion() { return ZERLINO_VERSION; }

std::string App::GetOS() { return "linux"; }

std::string App::Greet(const std::string& name) {
    return "Hello " + name + ", It's show time for PDF-Zerlino!";
}

void registerSmallOperations(Registry& r) {
    r.bind("GetAppVersion", &App::GetAppVersion);
    r.bind("GetOS", &App::GetOS);
    r.bind("Greet", &App::Greet);
}

}  // namespace zerlino
