#include "core/output/split_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/detect/annotations.h"
#include "core/output/heuristic.h"
#include "core/detect/rotate.h"
#include "core/detect/page_ocr.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_write.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;

std::string num(int64_t v) { return std::to_string(v); }

// Creates `folder` and its missing parents with mode 0755.
Result<> makeFolders(const fs::path& folder) {
    fs::path current;
    for (const fs::path& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), 0755) == 0) continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) err = ENOTDIR;
        return failSystem("mkdir " + current.string(), err);
    }
    return {};
}

bool fileExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The first name candidate(i), i = first, first+1, ..., of which the file
// system says that no such file exists. The search gives up at once when
// the test fails for another reason (no access, name too long, I/O error:
// later counters would meet the same wall), and after kMaxNameCandidates
// names, so it ends whatever the file system does.
Result<std::string> freeName(const fs::path& folder, const std::function<std::string(int)>& candidate, int first) {
    for (int i = first; i < first + kMaxNameCandidates; ++i) {
        std::string name = candidate(i);
        struct stat st {};
        if (::stat((folder / name).c_str(), &st) == 0) continue;
        if (errno == ENOENT) return name;
        return fail("kein freier Dateiname gefunden (" + systemErrorText(name, errno) + ")");
    }
    return fail("kein freier Dateiname gefunden (" + num(kMaxNameCandidates) + " Namen belegt)");
}

std::string timestampText(std::time_t when) {
    std::tm local {};
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return buf;
}

// The source, opened once for the whole run.
struct Source {
    QPDF doc;
    std::vector<QPDFObjectHandle> pages;
    std::optional<Error> openError;

    explicit Source(const std::string& path) {
        if (auto r = openPdf(doc, path); !r) {
            openError = r.error();
            return;
        }
        try {
            pages = doc.getAllPages();
        } catch (const std::exception& e) {
            openError = Error(e.what());
        }
    }

    Result<> check(int64_t start, int64_t end) const {
        if (openError) return std::unexpected(*openError);
        auto count = static_cast<int64_t>(pages.size());
        if (count == 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
        if (start < 1 || end < start || end > count)
            return fail("ungültiger Seitenbereich " + num(start) + "-" + num(end) + " (das Dokument hat " +
                        num(count) + " Seiten)");
        return {};
    }

    // Writes the given pages (1-based, checked) into a pending new file for `out`.
    Result<NewFile> write(const std::vector<int64_t>& selection, const fs::path& out) const {
        QPDF part;
        try {
            part.emptyPDF();
            QPDFPageDocumentHelper helper(part);
            for (int64_t page : selection)
                helper.addPage(QPDFPageObjectHelper(pages[static_cast<size_t>(page - 1)]), false);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return writePdfPending(part, out.string());
    }
};

// A full disk meets every later part too, and a cancelled run stops.
bool endsRun(const Error& e) { return e.is(ErrorKind::DiskFull) || e.is(ErrorKind::Cancelled); }

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

Result<NameChoice> settleNameConflict(const fs::path& folder, const std::string& name, const std::string& ext,
                                      const std::string& mode, const std::function<std::time_t()>& now) {
    if (!fileExists(folder / name)) return NameChoice{NameChoice::Write, name, ExistingFile::Keep};
    const std::string nameStem = name.substr(0, name.size() - ext.size());
    if (mode == "skip") return NameChoice{NameChoice::Skip, name, ExistingFile::Keep};
    if (mode == "rename") {
        auto free = freeName(folder, [&](int i) { return nameStem + "_" + num(i) + ext; }, 2);
        if (!free) return std::unexpected(free.error());
        return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
    }
    if (mode == "timestamp") {
        std::string stamped = nameStem + "_" + timestampText(now ? now() : std::time(nullptr));
        // A second clash within the same second gets a counter, never an overwrite.
        auto free = freeName(folder, [&](int i) { return i == 1 ? stamped + ext : stamped + "_" + num(i) + ext; }, 1);
        if (!free) return std::unexpected(free.error());
        return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
    }
    if (mode == "overwrite") return NameChoice{NameChoice::Write, name, ExistingFile::Replace};
    // An unknown rule must never cost a file: it counts up like "rename".
    auto free = freeName(folder, [&](int i) { return nameStem + "_" + num(i) + ext; }, 2);
    if (!free) return std::unexpected(free.error());
    return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
}

Result<std::string> placeUnderFreeName(NewFile& file, const fs::path& folder,
                                       const std::function<std::string(int)>& candidate, int first) {
    for (int i = first; i < first + kMaxNameCandidates; ++i) {
        std::string name = candidate(i);
        if (ZR_TRY(file.placeIfFree(folder / name))) return name;
    }
    return fail("kein freier Dateiname gefunden (" + num(kMaxNameCandidates) + " Namen belegt)");
}

Result<Placement> placeByConflictRule(NewFile& file, const fs::path& folder, const std::string& name,
                                      const std::string& ext, const std::string& mode,
                                      const std::function<std::time_t()>& now) {
    const std::string nameStem = name.substr(0, name.size() - ext.size());
    if (mode == "overwrite") {
        ZR_TRY_VOID(file.placeReplacing(folder / name));
        return Placement{false, name};
    }
    if (mode == "skip") {
        if (!ZR_TRY(file.placeIfFree(folder / name))) return Placement{true, name};
        return Placement{false, name};
    }
    if (mode == "timestamp") {
        if (ZR_TRY(file.placeIfFree(folder / name))) return Placement{false, name};
        std::string stamped = nameStem + "_" + timestampText(now ? now() : std::time(nullptr));
        auto placed = ZR_TRY(placeUnderFreeName(
            file, folder, [&](int i) { return i == 1 ? stamped + ext : stamped + "_" + num(i) + ext; }, 1));
        return Placement{false, placed};
    }
    auto placed = ZR_TRY(placeUnderFreeName(
        file, folder, [&](int i) { return i == 1 ? name : nameStem + "_" + num(i) + ext; }, 1));
    return Placement{false, placed};
}

std::pair<std::string, std::string> splitStem(const std::string& base) {
    auto dot = base.rfind('.');
    if (dot == std::string::npos) return {base, ""};
    return {base.substr(0, dot), base.substr(dot)};
}

Result<> ExecuteSplit(const std::string& sourcePath, const std::string& outputFolder,
                      const std::vector<DocumentChunk>& chunks, const LogFn& logFn, const ProgressFn& progressFn,
                      const SplitEnvironment& env) {
    auto log = [&](const std::string& line) {
        if (logFn) logFn(line);
    };
    auto total = static_cast<int64_t>(chunks.size());
    log(num(total) + " Dokumente gefunden. Erzeuge PDF-Dateien...");
    if (chunks.empty()) return {};

    auto [stem, ext] = splitStem(baseName(sourcePath));
    const std::optional<AppConfig>& settings = env.settings;
    std::string conflictMode = settings && !settings->FileConflictMode.empty() ? settings->FileConflictMode : "rename";
    std::function<std::time_t()> now = [&] { return env.now ? env.now() : std::time(nullptr); };

    const Source source(sourcePath);
    if (!source.openError && source.pages.empty()) return fail(ErrorKind::InvalidInput, kNoPagesText);
    std::optional<TempDir> renameFolder;  // made on first use, removed when the run ends
    std::unique_ptr<PdfDocument> textSource;  // opened on the first page text asked for
    std::string renameWorkFolder;

    std::vector<Error> writeFailures;  // parts that could not be written: the run fails at its end
    const CancelToken& cancel = env.cancel;
    for (int64_t n = 1; n <= total; ++n) {
        const DocumentChunk& chunk = chunks[static_cast<size_t>(n - 1)];
        if (auto stop = cancel.check(); !stop) return stop;
        if (progressFn) progressFn(percent(n, total));
        auto partFailed = [&](const Error& e) { log("[Warnung] Fehler beim Erstellen von Part " + num(n) + ": " + e.text); };

        fs::path target = outputFolder;
        if (!chunk.TargetFolder.empty()) {
            if (auto made = makeFolders(chunk.TargetFolder); made) {
                log("Verwende Ablage-Zielverzeichnis: " + chunk.TargetFolder);
                target = chunk.TargetFolder;
            } else {
                log("Ablage-Verzeichnis " + chunk.TargetFolder + " konnte nicht erstellt werden: " +
                    made.error().text + ". Speichere im Standard-Ausgabeordner.");
            }
        }

        std::string name = stem + "_part" + num(n) + ext;
        std::string smartName;  // the content-derived name, placed under the first free counter

        if (settings && settings->EnableSmartRenaming) {
            if (renameWorkFolder.empty()) {
                if (auto made = TempDir::create("dezedududi-rename-")) {
                    renameFolder = std::move(*made);
                    renameWorkFolder = renameFolder->path().string();
                } else {
                    std::error_code ec;
                    renameWorkFolder = fs::temp_directory_path(ec).string();
                    if (ec || renameWorkFolder.empty()) renameWorkFolder = "/tmp";
                }
            }
            Result<std::string> text = env.pageText
                                           ? env.pageText(sourcePath, chunk.StartPage, renameWorkFolder, log, *settings)
                                           : [&] {
                                                 if (!textSource) textSource = std::make_unique<PdfDocument>(sourcePath);
                                                 return getTextFromPage(*textSource, chunk.StartPage, renameWorkFolder,
                                                                        log, *settings, env.ocrEngine);
                                             }();
            std::string cleaned;
            if (text) cleaned = cleanSmartName(smartRawName(*text, settings->SmartRenamingMode, settings->SmartRenamingRegex));
            if (!cleaned.empty()) {
                auto free = freeName(target, [&](int i) {
                    return i == 0 ? cleaned + ext : cleaned + "_" + num(i) + ext;
                }, 0);
                if (!free) {
                    partFailed(free.error());
                    continue;
                }
                name = *free;
                smartName = cleaned;
                log("Smart Renaming angewendet: " + name);
            }
        }

        std::vector<int64_t> selection;
        if (auto valid = source.check(chunk.StartPage, chunk.EndPage); !valid) {
            partFailed(valid.error());
            continue;
        }
        if (settings && settings->RemoveBlankPages) {
            std::set<int64_t> blank(chunk.BlankPages.begin(), chunk.BlankPages.end());
            for (int64_t page = chunk.StartPage; page <= chunk.EndPage; ++page) {
                if (blank.count(page)) log("Seite " + num(page) + ": Leere Seite – wird nicht in Ausgabe übernommen.");
                else selection.push_back(page);
            }
            if (selection.empty()) {
                log("Part " + num(n) + ": Alle Seiten leer – wird übersprungen.");
                continue;
            }
        } else {
            for (int64_t page = chunk.StartPage; page <= chunk.EndPage; ++page) selection.push_back(page);
        }

        // Smart names are free already; the conflict rule only meets part names.
        ExistingFile existing = ExistingFile::Keep;
        if (smartName.empty()) {
            auto choice = settleNameConflict(target, name, ext, conflictMode, now);
            if (!choice) {
                partFailed(choice.error());
                continue;
            }
            if (choice->action == NameChoice::Skip) {
                log("Übersprungen (Datei existiert bereits): " + name);
                continue;
            }
            existing = choice->existing;
        }
        if (existing == ExistingFile::Replace && sameFile(target / name, sourcePath)) {
            partFailed(Error("die Zieldatei ist die Quelldatei"));
            continue;
        }
        if (auto stop = cancel.check(); !stop) return stop;
        auto pending = source.write(selection, target / name);
        if (!pending) {
            if (endsRun(pending.error())) return std::unexpected(pending.error());
            partFailed(pending.error());
            writeFailures.push_back(pending.error());
            continue;
        }
        // The name is taken only now, exclusively: a writer that took the
        // planned name meanwhile sends this part on to the next free one.
        Result<Placement> placed = Placement{};
        if (!smartName.empty()) {
            auto free = placeUnderFreeName(*pending, target, [&](int i) {
                return i == 0 ? smartName + ext : smartName + "_" + num(i) + ext;
            }, 0);
            if (free) placed = Placement{false, *free};
            else placed = std::unexpected(free.error());
        } else {
            placed = placeByConflictRule(*pending, target, name, ext, conflictMode, now);
        }
        if (!placed) {
            if (endsRun(placed.error())) return std::unexpected(placed.error());
            partFailed(placed.error());
            writeFailures.push_back(placed.error());
            continue;
        }
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + name);
            continue;
        }
        name = placed->name;
        fs::path outPath = target / name;
        if (settings && settings->RemoveMatchedAnnotations) {
            if (auto removed = RemoveMatchingAnnotations(outPath.string(), settings->SearchWordsAnnotations); !removed)
                log("[Warnung] Fehler beim Entfernen der Kommentare in Part " + num(n) + ": " + removed.error().text);
        }
        if (settings && settings->CorrectOrientation) {
            if (auto turned = NormalizeRotation(outPath.string(), log); !turned)
                log("[Warnung] Fehler bei Ausrichtungskorrektur für Part " + num(n) + ": " + turned.error().text);
        }
        log("Gespeichert: " + name);
    }
    if (!writeFailures.empty())
        return fail(writeFailures.front().kind, num(static_cast<int64_t>(writeFailures.size())) + " von " + num(total) +
                                                    " Dokumenten nicht geschrieben: " + writeFailures.front().text);
    return {};
}

}  // namespace zerlino
