#include "core/output/visual_split.h"

#include <charconv>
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

Result<> ExecuteAdvancedSplit(const std::string& mainSource, const std::string& outputFolder,
                              const std::vector<VisualSplitChunk>& documents, OcrLayer ocr, const LogFn& logFn,
                              const ProgressFn& progressFn, const VisualSplitEnvironment& env) {
    auto log = [&](const std::string& line) {
        if (logFn) logFn(line);
    };
    const auto total = static_cast<int64_t>(documents.size());
    log("Visueller Editor: Erzeuge " + num(total) + " PDF-Dateien aus Auswahl...");

    auto [stem, ext] = splitStem(baseName(mainSource));
    const std::string conflictMode =
        env.settings && !env.settings->FileConflictMode.empty() ? env.settings->FileConflictMode : "rename";
    const std::function<std::time_t()> now = [&] { return env.now ? env.now() : std::time(nullptr); };

    Sources sources;
    std::vector<Error> writeFailures;  // documents that could not be written: the run fails at its end
    for (int64_t n = 1; n <= total; ++n) {
        if (auto stop = env.cancel.check(); !stop) return stop;
        const VisualSplitChunk& doc = documents[static_cast<size_t>(n - 1)];
        if (progressFn) progressFn(percent(n, total));
        if (doc.Pages.empty()) continue;
        auto createFailed = [&](const Error& e) { log("[Warnung] Fehler beim Erstellen von Part " + num(n) + ": " + e.text); };

        auto choice = settleNameConflict(outputFolder, stem + "_part" + num(n) + ext, ext, conflictMode, now);
        if (!choice) {
            createFailed(choice.error());
            continue;
        }
        if (choice->action == NameChoice::Skip) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            continue;
        }
        const fs::path outPath = fs::path(outputFolder) / choice->name;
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
        if (groups.size() == 1) {
            if (auto r = collect(sources, groups.front(), out); !r) {
                createFailed(r.error());
                continue;
            }
        } else {
            bool collected = true;
            for (size_t g = 0; g < groups.size() && collected; ++g) {
                if (auto r = collect(sources, groups[g], out); !r) {
                    log("[Warnung] Fehler beim Extrahieren von Temp Part " + num(n) + " (Group " + num(int64_t(g) + 1) +
                        "): " + r.error().text);
                    collected = false;
                }
            }
            if (!collected) continue;
        }

        std::vector<std::string> turnLines;
        try {
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(out).getAllPages();
            int64_t position = 0;
            for (const pageGroup& g : groups) {
                for (const VisualSplitPage& page : g.pages) {
                    ++position;
                    if (page.Rotation == 0 || page.Rotation == 360) continue;
                    auto turned = turnPage(pages[static_cast<size_t>(position - 1)], page.Rotation);
                    turnLines.push_back(turned ? "Part " + num(n) + ": Seite " + num(position) + " um " +
                                                     num(page.Rotation) + "° rotiert."
                                               : "[Warnung] Fehler beim Rotieren von Seite " + num(position) +
                                                     " in Part " + num(n) + ": " + turned.error().text);
                }
            }
        } catch (const std::exception& e) {
            turnLines.push_back("[Warnung] Fehler beim Rotieren in Part " + num(n) + ": " + e.what());
        }

        if (auto stop = env.cancel.check(); !stop) return stop;
        auto pending = writePdfPending(out, outPath.string());
        Result<Placement> placed = pending ? placeByConflictRule(*pending, outputFolder, choice->name, ext, conflictMode, now)
                                           : std::unexpected(pending.error());
        if (!placed) {
            if (placed.error().is(ErrorKind::DiskFull)) return std::unexpected(placed.error());
            if (groups.size() == 1) createFailed(placed.error());
            else log("[Warnung] Fehler beim Mergen von Part " + num(n) + ": " + placed.error().text);
            writeFailures.push_back(placed.error());
            continue;
        }
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + choice->name);
            continue;
        }
        const std::string name = placed->name;
        const fs::path writtenPath = fs::path(outputFolder) / name;
        for (const std::string& line : turnLines) log(line);
        log("Gespeichert: " + name + " (Quellen: " + num(static_cast<int64_t>(groups.size())) + ")");

        if (ocr == OcrLayer::On) {
            OcrLayerOptions options;
            options.cancel = env.cancel;
            Result<> layered;
            if (env.embedOcrLayer) {
                layered = env.embedOcrLayer(writtenPath.string(), logFn, progressFn);
            } else if (auto done = EmbedOcrLayer(writtenPath.string(), logFn, progressFn, options); !done) {
                layered = std::unexpected(done.error());
            }
            if (!layered && (layered.error().is(ErrorKind::Cancelled) || layered.error().is(ErrorKind::DiskFull)))
                return std::unexpected(layered.error());
            if (!layered) log("[Fehler] Texterkennung für " + name + " fehlgeschlagen: " + layered.error().text);
        }
    }
    if (!writeFailures.empty())
        return fail(writeFailures.front().kind, num(static_cast<int64_t>(writeFailures.size())) + " von " + num(total) +
                                                    " Dokumenten nicht geschrieben: " + writeFailures.front().text);
    return {};
}

}  // namespace zerlino
