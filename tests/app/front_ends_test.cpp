// One document job run through every front end: the command line, the
// window's bound calls in the order the window makes them, the batch over a
// folder and the hot-folder watcher. Each must write the same files (byte for
// byte but the file identifier, which qpdf draws anew for every write) into
// the same tray folders and give the same report.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/registry.h"
#include "core/config/config.h"
#include "core/util/files.h"
#include "support/child_process.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using fixture::PdfBuilder;
using nlohmann::json;

// The reports an App sends, and whether a run has ended.
class ReportSink final : public EventSink {
public:
    void emit(const std::string& name, const json& args) override {
        std::lock_guard lock(mutex_);
        if (name == "process:report" && !args.empty()) reports_.push_back(args[0]);
    }
    std::vector<json> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<json> reports_;
};

struct Job {
    const char* name;
    std::function<void(PdfBuilder&)> scan;
    std::string mode;
    int64_t pages = 0;
    std::string searchWords;  // the run's own; the settings have none
    std::function<void(AppConfig&, const fs::path& root)> settings;
};

const Job kJobs[] = {
    {"qr with trays and turned pages",
     [](PdfBuilder& b) {
         // A tray sheet ends the document it routes.
         b.page().text("Rechnung 4711", 72, 700);
         b.page().text("Rechnung 4711 Seite 2", 72, 700).rotate(90);
         b.page().qr("$DEZEDUDUDI$ABLAGE1$", 200);
         b.page().text("Lieferschein 12", 72, 700).rotate(180);
         b.page().qr("$DEZEDUDUDI$ABLAGE2$", 200);
         b.page().text("Brief ohne Ablage", 72, 700);
     },
     "qr", 0, "",
     [](AppConfig& c, const fs::path& root) {
         c.EnableTrayRouting = true;
         c.CorrectOrientation = true;
         c.Trays = std::vector<TrayConfig>{{1, "Rechnungen", (root / "trays" / "Rechnungen").string(), true},
                                           {2, "Lieferscheine", (root / "trays" / "Lieferscheine").string(), true}};
     }},
    {"text with the run's search words",
     [](PdfBuilder& b) {
         b.page().text("Anschreiben", 72, 700);
         b.page().text("Rechnung 1", 72, 700);
         b.page().text("weiter", 72, 700);
         b.page().text("Rechnung 2", 72, 700);
     },
     "ocr", 0, "Rechnung",
     [](AppConfig& c, const fs::path&) {
         c.DetectText = true;
         c.SearchWords = "";
     }},
    {"fixed page count with a blank page",
     [](PdfBuilder& b) {
         b.page().text("Eins", 72, 700);
         b.page();
         b.page().text("Drei", 72, 700);
         b.page().text("Vier", 72, 700);
         b.page().text("Fünf", 72, 700);
     },
     "pages", 2, "",
     [](AppConfig& c, const fs::path&) { c.RemoveBlankPages = true; }},
    {"smart names from the first pages",
     [](PdfBuilder& b) {
         b.page().text("Rechnung Nr 2024-17", 72, 700);
         b.page().text("$DEZEDUDUDI$", 72, 700);
         b.page().text("Lieferschein LS-9", 72, 700);
         b.page().text("$DEZEDUDUDI$", 72, 700);
         b.page().text("Rechnung Nr 2024-17", 72, 700);  // the same name again: counted up
     },
     "text", 0, "",
     [](AppConfig& c, const fs::path&) { c.EnableSmartRenaming = true; }},
};

enum class FrontEnd { Cli, Window, Batch, Watcher };
const FrontEnd kFrontEnds[] = {FrontEnd::Cli, FrontEnd::Window, FrontEnd::Batch, FrontEnd::Watcher};
const char* nameOf(FrontEnd f) {
    switch (f) {
        case FrontEnd::Cli: return "command line";
        case FrontEnd::Window: return "window's bound calls";
        case FrontEnd::Batch: return "batch";
        case FrontEnd::Watcher: return "watcher";
    }
    return "?";
}

// A run's outcome: every file under out/ and trays/ with its bytes (the
// file identifier masked), and the documents and warnings of its report.
struct Outcome {
    std::map<std::string, std::string> files;
    json documents;
    json warnings;
};

std::string withoutFileId(std::string bytes) {
    static const std::regex id(R"(/ID\s*\[\s*<[0-9A-Fa-f]*>\s*<[0-9A-Fa-f]*>\s*\])");
    return std::regex_replace(bytes, id, "/ID[]");
}

class FrontEndsTest : public ::testing::Test {
protected:
    TempDir root_ = std::move(*TempDir::create("zerlino-front-ends-"));
    fs::path in() const { return root_.path() / "in"; }
    fs::path out() const { return root_.path() / "out"; }
    fs::path source() const { return in() / "Stapel.pdf"; }
    fs::path configFolder() const { return root_.path() / "config"; }

    void prepare(const Job& job) {
        AppConfig config;
        config.DefaultOutputFolder = out().string();
        job.settings(config, root_.path());
        ASSERT_TRUE(Save(SettingsSource::forProcess(configFolder().string()).places, config).has_value());
        PdfBuilder b;
        job.scan(b);
        scan_ = b.bytes();
    }

    // A clean start: the scan alone in in/, out/ empty, no tray folders.
    void reset() {
        for (const char* folder : {"in", "out", "trays"}) fs::remove_all(root_.path() / folder);
        fs::create_directories(in());
        fs::create_directories(out());
    }

    void putScan() const {
        // Written beside the folder and moved in, so a watcher sees it whole.
        const fs::path staging = root_.path() / "Stapel.pdf.part";
        std::ofstream(staging, std::ios::binary) << scan_;
        fs::rename(staging, source());
    }

    Outcome collect(const json& report) const {
        Outcome o;
        for (const char* folder : {"out", "trays"}) {
            if (!fs::exists(root_.path() / folder)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root_.path() / folder)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream f(entry.path(), std::ios::binary);
                std::stringstream bytes;
                bytes << f.rdbuf();
                o.files[fs::relative(entry.path(), root_.path()).string()] = withoutFileId(bytes.str());
            }
        }
        o.documents = report.value("documents", json::array());
        o.warnings = report.value("warnings", json::array());
        return o;
    }

    Outcome run(const Job& job, FrontEnd frontEnd) {
        reset();
        if (frontEnd != FrontEnd::Watcher) putScan();
        switch (frontEnd) {
            case FrontEnd::Cli: return runCli(job);
            case FrontEnd::Window: return runWindow(job);
            case FrontEnd::Batch: return runBatch(job);
            case FrontEnd::Watcher: return runWatcher(job);
        }
        return {};
    }

    Outcome runCli(const Job& job) {
        std::vector<std::string> args{"split", source().string(), "-o", out().string(), "--mode", job.mode, "--json",
                                      "--config-path", configFolder().string()};
        if (job.pages > 0) args.insert(args.end(), {"--pages", std::to_string(job.pages)});
        if (!job.searchWords.empty()) args.insert(args.end(), {"--search-words", job.searchWords});
        testing::RunOptions options;
        options.env.emplace("LANG", "C.UTF-8");
        auto done = testing::runProgram(ZERLINO_BUILD_DIR "/zerlino", args, options);
        EXPECT_EQ(done.exitCode, 0) << done.err;
        json report = json::parse(done.out, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << done.out;
        return collect(report.is_discarded() ? json::object() : report);
    }

    // The window's order: the paths, the analysis (the preview), the names
    // the preview shows, then the split of the documents it sends back.
    Outcome runWindow(const Job& job) {
        App app(Platform{}, SettingsSource::forProcess(configFolder().string()));
        const std::string src = source().string(), dst = out().string();
        EXPECT_TRUE(callOperation(app, "CheckRunPaths", {src, dst}).has_value());
        auto chunks = callOperation(app, "AnalyzePDF", {src, job.mode, job.pages, job.searchWords});
        EXPECT_TRUE(chunks.has_value()) << chunks.error().text;
        if (!chunks) return {};
        EXPECT_TRUE(callOperation(app, "PlanDocumentNames", {src, dst, *chunks}).has_value());
        auto report = callOperation(app, "ExecuteSplit", {src, dst, *chunks});
        EXPECT_TRUE(report.has_value()) << report.error().text;
        return collect(report ? *report : json::object());
    }

    Outcome runBatch(const Job& job) {
        App app(Platform{}, SettingsSource::forProcess(configFolder().string()));
        auto report = callOperation(app, "ProcessFolder", {in().string(), job.mode, job.pages, job.searchWords});
        EXPECT_TRUE(report.has_value()) << report.error().text;
        return collect(report ? *report : json::object());
    }

    Outcome runWatcher(const Job& job) {
        App app(Platform{}, SettingsSource::forProcess(configFolder().string()));
        auto sink = std::make_shared<ReportSink>();
        app.startup(sink);
        EXPECT_TRUE(callOperation(app, "StartWatcher", {in().string(), job.mode, job.pages, job.searchWords}).has_value());
        putScan();
        EXPECT_TRUE(testing::eventually([&] { return !sink->reports().empty(); }));
        EXPECT_TRUE(app.StopWatcher().has_value());
        const auto reports = sink->reports();
        return collect(reports.empty() ? json::object() : reports.front());
    }

    std::string scan_;
};

TEST_F(FrontEndsTest, EveryFrontEndWritesTheSameFilesAndReport) {
    for (const Job& job : kJobs) {
        SCOPED_TRACE(job.name);
        prepare(job);
        const Outcome cli = run(job, FrontEnd::Cli);
        ASSERT_FALSE(cli.files.empty()) << "the command line wrote nothing";
        ASSERT_FALSE(cli.documents.empty());
        for (FrontEnd frontEnd : kFrontEnds) {
            if (frontEnd == FrontEnd::Cli) continue;
            SCOPED_TRACE(nameOf(frontEnd));
            const Outcome other = run(job, frontEnd);
            std::vector<std::string> names, cliNames;
            for (const auto& [name, _] : other.files) names.push_back(name);
            for (const auto& [name, _] : cli.files) cliNames.push_back(name);
            EXPECT_EQ(names, cliNames);
            for (const auto& [name, bytes] : cli.files) {
                auto it = other.files.find(name);
                if (it != other.files.end()) {
                    EXPECT_TRUE(it->second == bytes) << name << " differs";
                }
            }
            EXPECT_EQ(other.documents, cli.documents);
            EXPECT_EQ(other.warnings, cli.warnings);
        }
    }
}

// What each job must have written, so that equal outcomes are also right ones.
TEST_F(FrontEndsTest, TheJobsWriteWhatTheyAskFor) {
    const std::map<std::string, std::vector<std::string>> expected{
        {"qr with trays and turned pages",
         {"out/Stapel_part3.pdf", "trays/Lieferscheine/Stapel_part2.pdf", "trays/Rechnungen/Stapel_part1.pdf"}},
        {"text with the run's search words", {"out/Stapel_part1.pdf", "out/Stapel_part2.pdf", "out/Stapel_part3.pdf"}},
        {"fixed page count with a blank page",
         {"out/Stapel_part1.pdf", "out/Stapel_part2.pdf", "out/Stapel_part3.pdf"}},
        {"smart names from the first pages",
         {"out/Lieferschein_LS-9.pdf", "out/Rechnung_2024-17.pdf", "out/Rechnung_2024-17_1.pdf"}},
    };
    for (const Job& job : kJobs) {
        SCOPED_TRACE(job.name);
        prepare(job);
        const Outcome outcome = run(job, FrontEnd::Window);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : outcome.files) {
            names.push_back(name);
            // Turned pages are written upright.
            EXPECT_EQ(bytes.find("/Rotate 90"), std::string::npos) << name;
            EXPECT_EQ(bytes.find("/Rotate 180"), std::string::npos) << name;
        }
        EXPECT_EQ(names, expected.at(job.name));
    }
}

}  // namespace
}  // namespace zerlino
