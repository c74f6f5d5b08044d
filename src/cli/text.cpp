#include "cli/text.h"

#include <atomic>
#include <cstdlib>

namespace zerlino::cli {

namespace {
std::atomic<bool> g_german{false};
}

bool germanFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string_view(value).starts_with("de");
    }
    return false;
}

void setGerman(bool german) { g_german = german; }
bool german() { return g_german; }

std::string tr(std::string_view english, std::string_view german) {
    return std::string(g_german ? german : english);
}

Language language() { return g_german ? Language::German : Language::English; }

}  // namespace zerlino::cli
