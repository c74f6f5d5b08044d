#include "core/output/visual_split.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/output/ocr_layer.h"
#include "core/output/split_writer.h"
#include "core/pdf/pdf_assembly.h"
#include "core/util/files.h"
#include "core/util/user_message.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;

std::string num(int64_t v) { return std::to_string(v); }

// A JSON member read leniently: missing or null gives the default.
template <class T>
T member(const nlohmann::json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    return it->template get<T>();
}

// The run's source files, each opened once, on first use, and kept open
// until the run ends.
class Sources {
public:
    PdfDocument& get(const std::string& path) {
        auto& slot = docs_[path];
        if (!slot) slot = std::make_unique<PdfDocument>(path);
        return *slot;
    }

private:
    std::map<std::string, std::unique_ptr<PdfDocument>> docs_;
};

// Adds the group's pages, in span order, to `into` (a page listed twice is
// added twice, as a page object of its own).
Result<> collect(Sources& sources, const pageGroup& group, PdfAssembly& into) {
    PdfDocument& src = sources.get(group.srcFile);
    auto count = src.modelPageCount();
    if (!count) return failWrapped("Quelldatei " + group.srcFile + " kann nicht gelesen werden", count.error());
    for (const std::string& text : group.span) {
        int64_t page = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
        if (ec != std::errc() || end != text.data() + text.size() || page < 1 || page > *count)
            return fail("Seite " + text + " gibt es nicht in " + baseName(group.srcFile) + " (das Dokument hat " +
                        num(*count) + " Seiten)");
        ZR_TRY_VOID(into.addPage(src, page));
    }
    return {};
}

// What turning a document's pages did: a log line per turned page, a warning
// per page that could not be turned. Reported once the document is written.
struct Turns {
    std::vector<std::string> lines;
    std::vector<RunWarning> warnings;
};

// Turns each page of document n by its Rotation, at its output position.
Turns turnPages(PdfAssembly& doc, const std::vector<pageGroup>& groups, int64_t n) {
    Turns turns;
    int64_t position = 0;
    for (const pageGroup& g : groups) {
        for (const VisualSplitPage& page : g.pages) {
            ++position;
            if (page.Rotation == 0 || page.Rotation == 360) continue;
            if (auto turned = doc.turnPage(position, page.Rotation); turned) {
                turns.lines.push_back("Part " + num(n) + ": Seite " + num(position) + " um " + num(page.Rotation) +
                                      "° rotiert.");
            } else {
                turns.lines.push_back("[Warnung] Fehler beim Rotieren von Seite " + num(position) + " in Part " +
                                      num(n) + ": " + turned.error().text);
                turns.warnings.push_back(RunWarning{n, position, g.srcFile, turned.error()});
            }
        }
    }
    return turns;
}

bool sameFile(const fs::path& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

void to_json(nlohmann::json& j, const VisualSplitPage& p) {
    j = nlohmann::json{{"pageNum", p.PageNum}, {"rotation", p.Rotation}, {"sourceFile", p.SourceFile}};
}

void from_json(const nlohmann::json& j, VisualSplitPage& p) {
    p.PageNum = member<int64_t>(j, "pageNum", 0);
    p.Rotation = member<int64_t>(j, "rotation", 0);
    p.SourceFile = member<std::string>(j, "sourceFile", "");
}

void to_json(nlohmann::json& j, const VisualSplitChunk& c) { j = nlohmann::json{{"pages", c.Pages}}; }

void from_json(const nlohmann::json& j, VisualSplitChunk& c) {
    c.Pages = member<std::vector<VisualSplitPage>>(j, "pages", {});
}

std::vector<pageGroup> groupPages(const VisualSplitChunk& chunk, const std::string& mainSource) {
    std::vector<pageGroup> groups;
    for (const VisualSplitPage& page : chunk.Pages) {
        const std::string& file = page.SourceFile.empty() ? mainSource : page.SourceFile;
        if (groups.empty() || groups.back().srcFile != file) groups.push_back(pageGroup{file, {}, {}});
        groups.back().span.push_back(num(page.PageNum));
        groups.back().pages.push_back(page);
    }
    return groups;
}

namespace {

// Reports the text layer's progress inside document n's share of the run,
// and logs a line when some seconds passed since the last one, so a long
// recognition never looks stalled and never shows 100 before the end.
class LayerProgress {
public:
    LayerProgress(const ProgressFn& progress, const LogFn& log, int64_t n, int64_t total, std::string name)
        : progress_(progress), log_(log), n_(n), total_(total), name_(std::move(name)),
          lastLine_(std::chrono::steady_clock::now()) {}

    void operator()(int layerPercent) {
        if (progress_) {
            const double done = static_cast<double>(n_ - 1) + std::clamp(layerPercent, 0, 100) / 100.0;
            // Below the document's end: it is reached when the document is placed.
            progress_(std::min(static_cast<int>(done / static_cast<double>(total_) * 100.0),
                               std::max(0, percent(n_, total_) - 1)));
        }
        const auto now = std::chrono::steady_clock::now();
        if (log_ && now - lastLine_ >= std::chrono::seconds(3)) {
            lastLine_ = now;
            log_("Texterkennung für " + name_ + ": " + std::to_string(std::clamp(layerPercent, 0, 100)) + " %");
        }
    }

private:
    const ProgressFn& progress_;
    const LogFn& log_;
    int64_t n_, total_;
    std::string name_;
    std::chrono::steady_clock::time_point lastLine_;
};

}  // namespace

namespace {

// One visual split run, document by document: settle the name, assemble the
// pages in memory and turn them there, write the document once and place
// it, then lay its text layer. Each document ends as one outcome in the
// run's report.
class VisualRun {
public:
    enum Next { Go, Stop };

    VisualRun(const std::string& mainSource, const std::string& outputFolder, OcrLayer ocr, const LogFn& log,
              const ProgressFn& progress, const VisualSplitEnvironment& env, RunReport& report)
        : mainSource_(mainSource), outputFolder_(outputFolder), ocr_(ocr), logFn_(log), progressFn_(progress),
          env_(env), report_(report), total_(report.requested) {
        std::tie(stem_, ext_) = splitStem(baseName(mainSource));
        conflictMode_ = env.settings && !env.settings->FileConflictMode.empty() ? env.settings->FileConflictMode
                                                                                : "rename";
        now_ = [this] { return env_.now ? env_.now() : std::time(nullptr); };
    }

    Next document(int64_t n, const VisualSplitChunk& doc) {
        n_ = n;
        outcome_ = DocumentOutcome{};
        outcome_.part = n;
        outcome_.source = mainSource_;
        outcome_.pages = static_cast<int64_t>(doc.Pages.size());
        if (doc.Pages.empty()) return skipped("Keine Seiten");

        auto choice = settleNameConflict(outputFolder_, stem_ + "_part" + num(n) + ext_, ext_, conflictMode_, now_);
        if (!choice) return failed(choice.error());
        if (choice->action == NameChoice::Skip) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            return skipped("Datei existiert bereits");
        }
        const fs::path outPath = fs::path(outputFolder_) / choice->name;
        outcome_.path = outPath.string();
        const std::vector<pageGroup> groups = groupPages(doc, mainSource_);
        if (choice->existing == ExistingFile::Replace && targetIsSource(outPath, groups))
            return failed(Error("die Zieldatei ist eine Quelldatei"));

        // The document is assembled in memory and turned there, so the file is
        // written once; turning a page is reported after the write.
        auto assembled = assemble(groups);
        if (!assembled) return Go;
        const Turns turns = turnPages(*assembled, groups, n);

        if (auto stop = env_.cancel.check(); !stop) {
            report_.error = stop.error();
            return Stop;
        }
        auto placed = writeAndPlace(*assembled, outPath, *choice);
        if (!placed) {
            if (groups.size() == 1) failed(placed.error());
            else failed(placed.error(), "[Warnung] Fehler beim Mergen von Part " + num(n) + ": " + placed.error().text);
            if (!placed.error().is(ErrorKind::DiskFull)) return Go;
            report_.error = placed.error();
            return Stop;
        }
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            return skipped("Datei existiert bereits");
        }
        written(*placed, *choice, turns, groups.size());
        if (ocr_ == OcrLayer::On && layer(placed->name) == Stop) return Stop;
        return finish();
    }

private:
    void log(const std::string& line) const {
        if (logFn_) logFn_(line);
    }

    // Ends the document: into the report, progress to its end.
    Next finish() {
        report_.documents.push_back(std::move(outcome_));
        if (progressFn_) progressFn_(percent(n_, total_));
        return Go;
    }
    Next failed(const Error& e, std::string line = {}) {
        log(line.empty() ? "[Warnung] Fehler beim Erstellen von Part " + num(n_) + ": " + e.text : line);
        outcome_.status = DocumentStatus::Failed;
        outcome_.error = e;
        return finish();
    }
    Next skipped(std::string reason) {
        outcome_.status = DocumentStatus::Skipped;
        outcome_.reason = std::move(reason);
        return finish();
    }

    bool targetIsSource(const fs::path& outPath, const std::vector<pageGroup>& groups) const {
        bool isSource = sameFile(outPath, mainSource_);
        for (const pageGroup& g : groups) isSource = isSource || sameFile(outPath, g.srcFile);
        return isSource;
    }

    // The document's pages, group by group; a group that fails fails the
    // document (reported here, none returned).
    std::optional<PdfAssembly> assemble(const std::vector<pageGroup>& groups) {
        auto doc = PdfAssembly::blank();
        if (!doc) {
            failed(doc.error());
            return std::nullopt;
        }
        for (size_t g = 0; g < groups.size(); ++g) {
            if (auto r = collect(sources_, groups[g], *doc); !r) {
                if (groups.size() == 1) failed(r.error());
                else failed(r.error(), "[Warnung] Fehler beim Extrahieren von Temp Part " + num(n_) + " (Group " +
                                           num(int64_t(g) + 1) + "): " + r.error().text);
                return std::nullopt;
            }
        }
        return std::move(*doc);
    }

    Result<Placement> writeAndPlace(PdfAssembly& doc, const fs::path& outPath, const NameChoice& choice) {
        auto pending = doc.writePending(outPath.string());
        if (!pending) return std::unexpected(pending.error());
        return placeByConflictRule(*pending, outputFolder_, choice.name, ext_, conflictMode_, now_);
    }

    void written(const Placement& placed, const NameChoice& choice, const Turns& turns, size_t groupCount) {
        outcome_.path = (fs::path(outputFolder_) / placed.name).string();
        outcome_.status = DocumentStatus::Written;
        outcome_.naming = placed.name == choice.name
                              ? (choice.existing == ExistingFile::Replace ? Naming::Replaced : Naming::Part)
                          : conflictMode_ == "timestamp" ? Naming::Timestamp
                                                         : Naming::Renamed;
        for (const std::string& line : turns.lines) log(line);
        report_.warnings.insert(report_.warnings.end(), turns.warnings.begin(), turns.warnings.end());
        log("Gespeichert: " + placed.name + " (Quellen: " + num(static_cast<int64_t>(groupCount)) + ")");
    }

    // The text layer of the written document. A failure keeps the document
    // without one (a warning); a cancel or a full disk ends the run, the
    // document staying written.
    Next layer(const std::string& name) {
        LayerProgress layerProgress(progressFn_, logFn_, n_, total_, name);
        const ProgressFn onLayer = [&layerProgress](int p) { layerProgress(p); };
        OcrLayerOptions options;
        options.cancel = env_.cancel;
        Result<> layered;
        if (env_.embedOcrLayer) {
            layered = env_.embedOcrLayer(outcome_.path, logFn_, onLayer);
        } else if (auto done = EmbedOcrLayer(outcome_.path, env_.ocrEngine, logFn_, onLayer, options); !done) {
            layered = std::unexpected(done.error());
        }
        if (!layered && (layered.error().is(ErrorKind::Cancelled) || layered.error().is(ErrorKind::DiskFull))) {
            report_.error = layered.error();
            report_.documents.push_back(std::move(outcome_));
            return Stop;
        }
        if (!layered) {
            log("[Fehler] Texterkennung für " + name + " fehlgeschlagen: " + layered.error().text);
            report_.warnings.push_back(RunWarning{n_, 0, mainSource_, layered.error()});
        }
        return Go;
    }

    const std::string& mainSource_;
    const std::string& outputFolder_;
    const OcrLayer ocr_;
    const LogFn& logFn_;
    const ProgressFn& progressFn_;
    const VisualSplitEnvironment& env_;
    RunReport& report_;
    const int64_t total_;
    std::string stem_, ext_, conflictMode_;
    std::function<std::time_t()> now_;
    Sources sources_;  // every source read once, open until the run ends
    int64_t n_ = 0;
    DocumentOutcome outcome_;
};

}  // namespace

RunReport ExecuteAdvancedSplit(const std::string& mainSource, const std::string& outputFolder,
                               const std::vector<VisualSplitChunk>& documents, OcrLayer ocr, const LogFn& logFn,
                               const ProgressFn& progressFn, const VisualSplitEnvironment& env) {
    RunReport report;
    const auto total = static_cast<int64_t>(documents.size());
    report.requested = total;
    if (logFn) logFn("Visueller Editor: Erzeuge " + num(total) + " PDF-Dateien aus Auswahl...");
    if (documents.empty()) return report;
    // Checked before any work: a folder that is missing or takes no file
    // would fail every document, one after the other.
    if (auto usable = checkOutputFolder(outputFolder); !usable) {
        if (logFn) logFn("[Fehler] " + userMessageLine(usable.error()));
        report.error = usable.error();
        report.failRemaining(total, usable.error(), mainSource);
        return report;
    }
    VisualRun run(mainSource, outputFolder, ocr, logFn, progressFn, env, report);
    for (int64_t n = 1; n <= total; ++n) {
        if (auto stop = env.cancel.check(); !stop) {
            report.error = stop.error();
            break;
        }
        if (run.document(n, documents[static_cast<size_t>(n - 1)]) == VisualRun::Stop) break;
    }
    return report;
}

}  // namespace zerlino
