#include "app/queued_job.h"

#include <random>
#include <set>

#include <nlohmann/json.hpp>

namespace zerlino {

namespace {

const std::set<std::string>& jobMembers() {
    static const std::set<std::string> members{"version", "id", "source", "outputFolder", "mode",
                                               "pagesPerDocument", "searchWords", "settings", "submittedBy"};
    return members;
}

const std::set<std::string>& settingsMembers() {
    static const std::set<std::string> members = [] {
        std::set<std::string> keys;
        for (const auto& d : describeSettings()) keys.insert(d.at("key").get<std::string>());
        return keys;
    }();
    return members;
}

std::unexpected<Error> refused(const std::string& why) {
    return fail(ErrorKind::InvalidInput, "Auftrag abgelehnt: " + why);
}

}  // namespace

Result<std::string> queuedJobText(const QueuedJob& job) {
    AppConfig settings = job.settings;
    settings.QueueUrl.clear();
    settings.QueuePasswordFile.clear();
    const std::string settingsText = ZR_TRY(serializeConfig(settings));
    nlohmann::json j{{"version", job.version},
                     {"id", job.id},
                     {"source", job.source},
                     {"outputFolder", job.outputFolder},
                     {"mode", job.mode},
                     {"pagesPerDocument", job.pagesPerDocument},
                     {"searchWords", job.searchWords},
                     {"settings", nlohmann::json::parse(settingsText)},
                     {"submittedBy", job.submittedBy}};
    try {
        return j.dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(ErrorKind::InvalidInput, std::string("Auftrag nicht darstellbar: ") + e.what());
    }
}

Result<QueuedJob> readQueuedJob(std::string_view text) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return refused("kein gültiges JSON");
    }
    if (!j.is_object()) return refused("kein JSON-Objekt");
    QueuedJob job;
    auto version = j.find("version");
    if (version == j.end() || !version->is_number_integer()) return refused("ohne Versionsnummer");
    job.version = version->get<int64_t>();
    if (job.version > kQueuedJobVersion)
        return refused("Format-Version " + std::to_string(job.version) + " ist neuer als die dieses Workers (" +
                       std::to_string(kQueuedJobVersion) + "); bitte den Worker aktualisieren");
    std::vector<std::string> unknown;
    for (const auto& [key, value] : j.items())
        if (!jobMembers().count(key)) unknown.push_back(key);
    if (j.contains("settings") && j["settings"].is_object())
        for (const auto& [key, value] : j["settings"].items())
            if (!settingsMembers().count(key)) unknown.push_back("settings." + key);
    if (!unknown.empty()) {
        std::string list;
        for (const std::string& u : unknown) list += (list.empty() ? "" : ", ") + u;
        return refused("unbekannte Felder " + list + " (von einer neueren Version?); bitte den Worker aktualisieren");
    }
    auto text_ = [&](const char* key, std::string& into, bool required) -> Result<> {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            if (required) return refused(std::string("Feld ") + key + " fehlt");
            return {};
        }
        if (!it->is_string()) return refused(std::string("Feld ") + key + " ist kein Text");
        into = it->get<std::string>();
        return {};
    };
    ZR_TRY_VOID(text_("id", job.id, true));
    ZR_TRY_VOID(text_("source", job.source, true));
    ZR_TRY_VOID(text_("outputFolder", job.outputFolder, true));
    ZR_TRY_VOID(text_("mode", job.mode, false));
    ZR_TRY_VOID(text_("searchWords", job.searchWords, false));
    ZR_TRY_VOID(text_("submittedBy", job.submittedBy, false));
    if (job.id.empty() || job.source.empty() || job.outputFolder.empty())
        return refused("ohne Kennung, Quelldatei oder Ausgabeordner");
    if (auto pages = j.find("pagesPerDocument"); pages != j.end()) {
        if (!pages->is_number_integer()) return refused("Feld pagesPerDocument ist keine ganze Zahl");
        job.pagesPerDocument = pages->get<int64_t>();
    }
    if (auto settings = j.find("settings"); settings != j.end()) {
        if (!settings->is_object()) return refused("Feld settings ist kein Objekt");
        ParsedConfig parsed = parseConfig(settings->dump(), AppConfig{});
        if (parsed.error) return refused("Einstellungen: " + parsed.error->text);
        if (auto invalid = validateConfig(parsed.config)) return refused(invalid->text);
        job.settings = std::move(parsed.config);
    }
    return job;
}

std::string newJobId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[rd() % 16];
    return id;
}

}  // namespace zerlino
