#include "core/output/visual_split.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/output/ocr_layer.h"
#include "core/pdf/pdf_write.h"
#include "core/detect/rotate.h"
#include "core/output/split_writer.h"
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

// The run's source files, each opened once, on first use.
class Sources {
public:
    struct Doc {
        QPDF pdf;
        std::vector<QPDFPageObjectHelper> pages;
        std::optional<Error> error;
    };

    Doc& get(const std::string& path) {
        auto& slot = docs_[path];
        if (!slot) {
            slot = std::make_unique<Doc>();
            if (auto opened = openPdf(slot->pdf, path); !opened) {
                slot->error = wrap("Quelldatei " + path + " kann nicht gelesen werden", opened.error());
            } else {
                try {
                    slot->pages = QPDFPageDocumentHelper(slot->pdf).getAllPages();
                } catch (const std::exception& e) {
                    slot->error = wrap("Quelldatei " + path + " kann nicht gelesen werden", Error(e.what()));
                }
            }
        }
        return *slot;
    }

private:
    std::map<std::string, std::unique_ptr<Doc>> docs_;
};

// Adds the group's pages, in span order, to `into` (a page listed twice is
// added twice, as a page object of its own).
Result<> collect(Sources& sources, const pageGroup& group, QPDF& into) {
    Sources::Doc& src = sources.get(group.srcFile);
    if (src.error) return std::unexpected(*src.error);
    try {
        QPDFPageDocumentHelper helper(into);
        for (const std::string& text : group.span) {
            int64_t page = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
            const auto count = static_cast<int64_t>(src.pages.size());
            if (ec != std::errc() || end != text.data() + text.size() || page < 1 || page > count)
                return fail("Seite " + text + " gibt es nicht in " + baseName(group.srcFile) + " (das Dokument hat " +
                            num(count) + " Seiten)");
            helper.addPage(src.pages[static_cast<size_t>(page - 1)], false);
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return {};
}

// Turns a page clockwise by `angle` degrees on top of its present turn.
Result<> turnPage(QPDFPageObjectHelper page, int64_t angle) {
    if (angle % 90 != 0)
        return fail("ungültiger Drehwinkel " + num(angle) + "° (nur Vielfache von 90° sind möglich)");
    try {
        QPDFObjectHandle present = page.getAttribute("/Rotate", false);
        int64_t old = present.isInteger() ? present.getIntValue() : 0;
        page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalizeAngle(old + angle)));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return {};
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

RunReport ExecuteAdvancedSplit(const std::string& mainSource, const std::string& outputFolder,
                               const std::vector<VisualSplitChunk>& documents, OcrLayer ocr, const LogFn& logFn,
                               const ProgressFn& progressFn, const VisualSplitEnvironment& env) {
    auto log = [&](const std::string& line) {
        if (logFn) logFn(line);
    };
    RunReport report;
    const auto total = static_cast<int64_t>(documents.size());
    report.requested = total;
    log("Visueller Editor: Erzeuge " + num(total) + " PDF-Dateien aus Auswahl...");
    if (documents.empty()) return report;
    if (auto usable = checkOutputFolder(outputFolder); !usable) {
        log("[Fehler] " + userMessageLine(usable.error()));
        report.error = usable.error();
        report.failRemaining(total, usable.error(), mainSource);
        return report;
    }

    auto [stem, ext] = splitStem(baseName(mainSource));
    const std::string conflictMode =
        env.settings && !env.settings->FileConflictMode.empty() ? env.settings->FileConflictMode : "rename";
    const std::function<std::time_t()> now = [&] { return env.now ? env.now() : std::time(nullptr); };

    Sources sources;
    for (int64_t n = 1; n <= total; ++n) {
        if (auto stop = env.cancel.check(); !stop) {
            report.error = stop.error();
            break;
        }
        const VisualSplitChunk& doc = documents[static_cast<size_t>(n - 1)];
        DocumentOutcome outcome;
        outcome.part = n;
        outcome.source = mainSource;
        outcome.pages = static_cast<int64_t>(doc.Pages.size());
        // Ends the document: into the report, progress to its end.
        auto finish = [&](DocumentOutcome&& o) {
            report.documents.push_back(std::move(o));
            if (progressFn) progressFn(percent(n, total));
        };
        auto createFailed = [&](const Error& e, std::string line = {}) {
            log(line.empty() ? "[Warnung] Fehler beim Erstellen von Part " + num(n) + ": " + e.text : line);
            outcome.status = DocumentStatus::Failed;
            outcome.error = e;
            finish(std::move(outcome));
        };
        auto skipped = [&](std::string reason) {
            outcome.status = DocumentStatus::Skipped;
            outcome.reason = std::move(reason);
            finish(std::move(outcome));
        };
        if (doc.Pages.empty()) {
            skipped("Keine Seiten");
            continue;
        }

        auto choice = settleNameConflict(outputFolder, stem + "_part" + num(n) + ext, ext, conflictMode, now);
        if (!choice) {
            createFailed(choice.error());
            continue;
        }
        if (choice->action == NameChoice::Skip) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            skipped("Datei existiert bereits");
            continue;
        }
        const fs::path outPath = fs::path(outputFolder) / choice->name;
        outcome.path = outPath.string();
        const std::vector<pageGroup> groups = groupPages(doc, mainSource);

        if (choice->existing == ExistingFile::Replace) {
            bool isSource = sameFile(outPath, mainSource);
            for (const pageGroup& g : groups) isSource = isSource || sameFile(outPath, g.srcFile);
            if (isSource) {
                createFailed(Error("die Zieldatei ist eine Quelldatei"));
                continue;
            }
        }

        // The document is assembled in memory and turned there, so the file is
        // written once; turning a page is reported after the write.
        QPDF out;
        out.emptyPDF();
        std::optional<Error> collectError;
        for (size_t g = 0; g < groups.size() && !collectError; ++g) {
            if (auto r = collect(sources, groups[g], out); !r) {
                collectError = r.error();
                if (groups.size() == 1) createFailed(r.error());
                else createFailed(r.error(), "[Warnung] Fehler beim Extrahieren von Temp Part " + num(n) + " (Group " +
                                                 num(int64_t(g) + 1) + "): " + r.error().text);
            }
        }
        if (collectError) continue;

        std::vector<std::string> turnLines;
        std::vector<RunWarning> turnWarnings;
        try {
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(out).getAllPages();
            int64_t position = 0;
            for (const pageGroup& g : groups) {
                for (const VisualSplitPage& page : g.pages) {
                    ++position;
                    if (page.Rotation == 0 || page.Rotation == 360) continue;
                    auto turned = turnPage(pages[static_cast<size_t>(position - 1)], page.Rotation);
                    if (turned) {
                        turnLines.push_back("Part " + num(n) + ": Seite " + num(position) + " um " + num(page.Rotation) +
                                            "° rotiert.");
                    } else {
                        turnLines.push_back("[Warnung] Fehler beim Rotieren von Seite " + num(position) + " in Part " +
                                            num(n) + ": " + turned.error().text);
                        turnWarnings.push_back(RunWarning{n, position, g.srcFile, turned.error()});
                    }
                }
            }
        } catch (const std::exception& e) {
            turnLines.push_back("[Warnung] Fehler beim Rotieren in Part " + num(n) + ": " + e.what());
            turnWarnings.push_back(RunWarning{n, 0, mainSource, Error(e.what())});
        }

        if (auto stop = env.cancel.check(); !stop) {
            report.error = stop.error();
            break;
        }
        auto pending = writePdfPending(out, outPath.string());
        Result<Placement> placed = pending ? placeByConflictRule(*pending, outputFolder, choice->name, ext, conflictMode, now)
                                           : std::unexpected(pending.error());
        if (!placed) {
            if (groups.size() == 1) createFailed(placed.error());
            else createFailed(placed.error(), "[Warnung] Fehler beim Mergen von Part " + num(n) + ": " + placed.error().text);
            if (placed.error().is(ErrorKind::DiskFull)) {
                report.error = placed.error();
                break;
            }
            continue;
        }
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            skipped("Datei existiert bereits");
            continue;
        }
        const std::string name = placed->name;
        const fs::path writtenPath = fs::path(outputFolder) / name;
        outcome.path = writtenPath.string();
        outcome.status = DocumentStatus::Written;
        outcome.naming = name == choice->name ? (choice->existing == ExistingFile::Replace ? Naming::Replaced : Naming::Part)
                         : conflictMode == "timestamp" ? Naming::Timestamp
                                                       : Naming::Renamed;
        for (const std::string& line : turnLines) log(line);
        report.warnings.insert(report.warnings.end(), turnWarnings.begin(), turnWarnings.end());
        log("Gespeichert: " + name + " (Quellen: " + num(static_cast<int64_t>(groups.size())) + ")");

        if (ocr == OcrLayer::On) {
            LayerProgress layerProgress(progressFn, logFn, n, total, name);
            const ProgressFn onLayer = [&layerProgress](int p) { layerProgress(p); };
            OcrLayerOptions options;
            options.cancel = env.cancel;
            Result<> layered;
            if (env.embedOcrLayer) {
                layered = env.embedOcrLayer(writtenPath.string(), logFn, onLayer);
            } else if (auto done = EmbedOcrLayer(writtenPath.string(), logFn, onLayer, options); !done) {
                layered = std::unexpected(done.error());
            }
            if (!layered && (layered.error().is(ErrorKind::Cancelled) || layered.error().is(ErrorKind::DiskFull))) {
                // The document is complete without its layer: it stays written.
                report.error = layered.error();
                report.documents.push_back(std::move(outcome));
                break;
            }
            if (!layered) {
                log("[Fehler] Texterkennung für " + name + " fehlgeschlagen: " + layered.error().text);
                report.warnings.push_back(RunWarning{n, 0, mainSource, layered.error()});
            }
        }
        finish(std::move(outcome));
    }
    return report;
}

}  // namespace zerlino
