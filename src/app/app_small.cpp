#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/internal/backend.h"
#include "app/registry.h"
#include "core/config/regex_check.h"
#include "core/service/logger.h"
#include "core/util/pdf_source.h"
#include "core/util/user_message.h"

namespace zerlino {

namespace {

bool isWebAddress(const std::string& url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// The one text argument of an operation bound without a member of App.
Result<std::string> oneText(const std::string& name, const nlohmann::json& args) {
    if (!args.is_array() || args.size() != 1 || !args[0].is_string())
        return fail(ErrorKind::InvalidInput, "Ungültige Argumente für " + name + ": erwartet 1 Argument(e)");
    return args[0].get<std::string>();
}

// A path dropped onto one of the page's path fields: `wanted` is "pdf" for a
// field that takes a PDF, "folder" for one that takes a folder. The answer is
// empty when the path fits, else what is wrong with it, in German, addressed
// to the user.
Result<std::string> droppedPathProblem(const std::string& path, const std::string& wanted) {
    if (wanted != "pdf" && wanted != "folder")
        return fail(ErrorKind::InvalidInput, "Unbekannte Art des Feldes: " + wanted);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::string("Der abgelegte Pfad ist kein vollständiger Pfad: " + path);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return std::string("Die abgelegte Datei oder der Ordner ist nicht vorhanden: " + path);
    const bool folder = std::filesystem::is_directory(status);
    if (wanted == "folder") return std::string(folder ? "" : "Bitte einen Ordner ablegen.");
    if (folder) return std::string("Bitte eine PDF-Datei ablegen.");
    if (auto readable = checkReadablePdf(path); !readable) return userMessage(readable.error());
    return std::string();
}

}  // namespace

Result<> App::openNative(const std::string& target) {
    // One argument, no shell: the target is never interpreted as a command.
    ProcessRunner* runner = ZR_TRY(backend_->runner());
    auto outcome = runner->run("xdg-open", {target});
    if (!outcome) return fail("Fehler: " + outcome.error().text + ", Output: ");
    if (outcome->exitCode != 0)
        return fail("Fehler: exit status " + std::to_string(outcome->exitCode) + ", Output: " + outcome->output);
    return {};
}

Result<std::string> App::BrowseFile() {
    if (!platform().dialogs) return fail("Fehler: Die Dateiauswahl gibt es nur im Programmfenster");
    return platform().dialogs->openFile("Wählen Sie eine PDF-Datei aus", {{"PDF Dateien", "*.pdf"}});
}

Result<std::string> App::BrowseFolder() {
    if (!platform().dialogs) return fail("Fehler: Die Ordnerauswahl gibt es nur im Programmfenster");
    return platform().dialogs->chooseFolder("Wählen Sie den Ausgabeordner aus");
}



Result<> App::OpenOutputFolder(const std::string& path) {
    if (path.empty()) return fail("Kein Ausgabeordner ausgewählt");
    return openNative(path);
}

Result<> App::OpenBrowserURL(const std::string& url) {
    // The address may come from the update feed; only web addresses reach the
    // default handler, never files or other schemes it would launch.
    if (!isWebAddress(url)) return fail("Fehler: Keine Webadresse (http oder https): " + url);
    return openNative(url);
}

Result<> App::OpenServiceLog() {
    auto path = GetLogFilePath(settings().places);
    if (!path) return std::unexpected(path.error());
    return openNative(*path);
}

std::string App::GetAppVersion() { return ZERLINO_VERSION; }

std::string App::GetOS() { return "linux"; }

std::string App::GetCurrentUsername() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

std::string App::Greet(const std::string& name) {
    return "Hello " + name + ", It's show time for PDF-Zerlino!";
}

void App::WindowMaximise() {
    if (platform().window) platform().window->maximise();
}

void App::WindowUnmaximise() {
    if (platform().window) platform().window->unmaximise();
}

std::pair<int, int> App::WindowGetSize() {
    if (!platform().window) return {0, 0};
    return platform().window->size();
}

void App::WindowSetSize(int width, int height) {
    if (platform().window) platform().window->setSize(width, height);
}

void registerSmallOperations(Registry& r) {
    r.bind("BrowseFile", &App::BrowseFile);
    r.bind("BrowseFolder", &App::BrowseFolder);
    // A folder dialog with the caller's title: the automation folder, a tray's folder.
    r.add("BrowseFolderTitled", {{{"title", "string"}}, "string"}, [](App& app, const nlohmann::json& args) -> Result<nlohmann::json> {
        auto title = oneText("BrowseFolderTitled", args);
        if (!title) return std::unexpected(title.error());
        auto dialogs = app.platform().dialogs;
        if (!dialogs) return fail("Fehler: Die Ordnerauswahl gibt es nur im Programmfenster");
        auto chosen = dialogs->chooseFolder(title->empty() ? "Wählen Sie einen Ordner aus" : *title);
        if (!chosen) return std::unexpected(chosen.error());
        return nlohmann::json(*chosen);
    });
    // Empty for a regular expression RE2 accepts, else what is wrong with it, in German.
    r.add("CheckRegex", {{{"pattern", "string"}}, "string"}, [](App&, const nlohmann::json& args) -> Result<nlohmann::json> {
        auto pattern = oneText("CheckRegex", args);
        if (!pattern) return std::unexpected(pattern.error());
        return nlohmann::json(regexProblem(*pattern).value_or(std::string()));
    });
    r.add("CheckDroppedPath", {{{"path", "string"}, {"wanted", "string"}}, "string"}, [](App&, const nlohmann::json& args) -> Result<nlohmann::json> {
        if (!args.is_array() || args.size() != 2 || !args[0].is_string() || !args[1].is_string())
            return fail(ErrorKind::InvalidInput, "Ungültige Argumente für CheckDroppedPath: erwartet 2 Argument(e)");
        auto problem = droppedPathProblem(args[0].get<std::string>(), args[1].get<std::string>());
        if (!problem) return std::unexpected(problem.error());
        return nlohmann::json(*problem);
    });
    r.bind("OpenOutputFolder", &App::OpenOutputFolder, {"path"});
    r.bind("OpenBrowserURL", &App::OpenBrowserURL, {"url"});
    r.bind("OpenServiceLog", &App::OpenServiceLog);
    r.bind("GetAppVersion", &App::GetAppVersion);
    r.bind("GetOS", &App::GetOS);
    r.bind("GetCurrentUsername", &App::GetCurrentUsername);
    r.bind("Greet", &App::Greet, {"name"});
    r.bind("WindowMaximise", &App::WindowMaximise);
    r.bind("WindowUnmaximise", &App::WindowUnmaximise);
    r.bind("WindowGetSize", &App::WindowGetSize);
    r.bind("WindowSetSize", &App::WindowSetSize, {"width", "height"});
    // Whether the window can print to a printer. Without a window the page is
    // in a browser, whose own print dialog answers for itself.
    r.add("PrinterSetUp", {{}, "boolean"}, [](App& app, const nlohmann::json& args) -> Result<nlohmann::json> {
        if (!args.is_array() || !args.empty())
            return fail(ErrorKind::InvalidInput, "Ungültige Argumente für PrinterSetUp: erwartet 0 Argument(e)");
        auto window = app.platform().window;
        return nlohmann::json(window ? window->printerSetUp() : true);
    });
}

}  // namespace zerlino
