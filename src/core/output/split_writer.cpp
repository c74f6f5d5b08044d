#include "core/output/split_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "core/detect/annotations.h"
#include "core/output/heuristic.h"
#include "core/detect/rotate.h"
#include "core/detect/page_ocr.h"
#include "core/pdf/pdf_assembly.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_write.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"
#include "core/util/user_message.h"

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

// Files not written yet but counted as there: the names that the documents
// before this one in a planned run will take.
using Reserved = std::set<fs::path>;

// The first name candidate(i), i = first, first+1, ..., of which the file
// system says that no such file exists and that is not reserved. The search
// gives up at once when the test fails for another reason (no access, name
// too long, I/O error: later counters would meet the same wall), and after
// kMaxNameCandidates names, so it ends whatever the file system does.
Result<std::string> freeName(const fs::path& folder, const std::function<std::string(int)>& candidate, int first,
                             const Reserved& reserved) {
    for (int i = first; i < first + kMaxNameCandidates; ++i) {
        std::string name = candidate(i);
        if (reserved.count(folder / name)) continue;
        struct stat st {};
        if (::stat((folder / name).c_str(), &st) == 0) continue;
        if (errno == ENOENT) return name;
        return fail("kein freier Dateiname gefunden (" + systemErrorText(name, errno) + ")");
    }
    return fail("kein freier Dateiname gefunden (" + num(kMaxNameCandidates) + " Namen belegt)");
}

// Whether two files hold the same bytes; false when either cannot be read.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    return fa.eof() && fb.eof();
}

// Removes the pending files of `name` in `folder` that a writer which died
// before placing them left behind.
void removeStalePending(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    const std::string prefix = "." + name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.rfind(prefix, 0) == 0 && isPendingFileName(entry) &&
            entry.size() > prefix.size() && entry[prefix.size()] == '.') {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::string timestampText(std::time_t when) {
    std::tm local {};
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return buf;
}

// The source, opened once for the whole run: its pages for the parts and
// its text for smart names.
struct Source {
    PdfDocument doc;
    std::optional<Error> openError;
    int64_t count = 0;

    explicit Source(const std::string& path) : doc(path) {
        if (auto pages = doc.modelPageCount()) count = *pages;
        else openError = pages.error();
    }

    Result<> check(int64_t start, int64_t end) const {
        if (openError) return std::unexpected(*openError);
        if (count == 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
        if (start < 1 || end < start || end > count)
            return fail("ungültiger Seitenbereich " + num(start) + "-" + num(end) + " (das Dokument hat " +
                        num(count) + " Seiten)");
        return {};
    }

    // The given pages (1-based, checked) as a new document in memory.
    Result<PdfAssembly> assemble(const std::vector<int64_t>& selection) {
        PdfAssembly part = ZR_TRY(PdfAssembly::blank());
        for (int64_t page : selection) ZR_TRY_VOID(part.addPage(doc, page));
        return part;
    }
};

// A full disk meets every later part too, and a cancelled run stops.
bool endsRun(const Error& e) { return e.is(ErrorKind::DiskFull) || e.is(ErrorKind::Cancelled); }

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

Result<NameChoice> settleName(const fs::path& folder, const std::string& name, const std::string& ext,
                              const std::string& mode, const std::function<std::time_t()>& now,
                              const Reserved& reserved) {
    if (!reserved.count(folder / name) && !fileExists(folder / name))
        return NameChoice{NameChoice::Write, name, ExistingFile::Keep};
    const std::string nameStem = name.substr(0, name.size() - ext.size());
    if (mode == "skip") return NameChoice{NameChoice::Skip, name, ExistingFile::Keep};
    if (mode == "rename") {
        auto free = freeName(folder, [&](int i) { return nameStem + "_" + num(i) + ext; }, 2, reserved);
        if (!free) return std::unexpected(free.error());
        return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
    }
    if (mode == "timestamp") {
        std::string stamped = nameStem + "_" + timestampText(now ? now() : std::time(nullptr));
        // A second clash within the same second gets a counter, never an overwrite.
        auto free = freeName(
            folder, [&](int i) { return i == 1 ? stamped + ext : stamped + "_" + num(i) + ext; }, 1, reserved);
        if (!free) return std::unexpected(free.error());
        return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
    }
    if (mode == "overwrite") return NameChoice{NameChoice::Write, name, ExistingFile::Replace};
    // An unknown rule must never cost a file: it counts up like "rename".
    auto free = freeName(folder, [&](int i) { return nameStem + "_" + num(i) + ext; }, 2, reserved);
    if (!free) return std::unexpected(free.error());
    return NameChoice{NameChoice::Write, *free, ExistingFile::Keep};
}

}  // namespace

Result<NameChoice> settleNameConflict(const fs::path& folder, const std::string& name, const std::string& ext,
                                      const std::string& mode, const std::function<std::time_t()>& now) {
    return settleName(folder, name, ext, mode, now, Reserved{});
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

namespace {

// One split run, step by step: where a document goes, what it is called,
// which pages it keeps, and writing it. Each document ends as one outcome in
// the run's report.
class SplitRun {
public:
    // A run that writes, or (`planning`) one that only plans the names.
    SplitRun(const std::string& sourcePath, const std::string& outputFolder, const LogFn& log,
             const SplitEnvironment& env, bool planning = false)
        : sourcePath_(sourcePath), outputFolder_(outputFolder), logFn_(log), env_(env), source_(sourcePath),
          planning_(planning) {
        std::tie(stem_, ext_) = splitStem(baseName(sourcePath));
        const auto& settings = env.settings;
        conflictMode_ = settings && !settings->FileConflictMode.empty() ? settings->FileConflictMode : "rename";
        now_ = [this] { return env_.now ? env_.now() : std::time(nullptr); };
    }

    // What keeps the whole run from starting: a source that cannot be read
    // or has no pages.
    std::optional<Error> sourceProblem() const {
        if (auto readable = checkReadablePdf(sourcePath_); !readable)
            return wrap("Quelldatei " + sourcePath_ + " kann nicht gelesen werden", readable.error());
        if (source_.openError) return wrap("Quelldatei " + sourcePath_ + " kann nicht gelesen werden", *source_.openError);
        if (source_.count == 0) return Error(ErrorKind::InvalidInput, kNoPagesText);
        return std::nullopt;
    }

    DocumentOutcome write(int64_t n, const DocumentChunk& chunk, std::vector<RunWarning>& warnings) {
        const auto& fixed = env_.fixedNames;
        if (n <= static_cast<int64_t>(fixed.size()) && !fixed[static_cast<size_t>(n - 1)].empty())
            return writeFixed(n, chunk, fixed[static_cast<size_t>(n - 1)], warnings);
        DocumentOutcome doc;
        Plan plan;
        if (!prepare(n, chunk, plan, doc, warnings)) return doc;

        if (auto stop = env_.cancel.check(); !stop) return failed(doc, stop.error());
        auto part = source_.assemble(plan.selection);
        if (!part) return failed(doc, part.error());
        const CleanUp cleaned = cleanUp(n, *part, plan.selection);
        auto placed = writeAndPlace(*part, plan);
        if (!placed) return failed(doc, placed.error());
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + plan.name);
            return skipped(doc, "Datei existiert bereits");
        }
        doc.naming = !plan.smartName.empty()        ? Naming::Smart
                     : placed->name == plan.name    ? (plan.replacing ? Naming::Replaced : Naming::Part)
                     : conflictMode_ == "timestamp" ? Naming::Timestamp
                                                    : Naming::Renamed;
        doc.path = (plan.target / placed->name).string();
        doc.status = DocumentStatus::Written;
        for (const std::string& line : cleaned.lines) log(line);
        warnings.insert(warnings.end(), cleaned.warnings.begin(), cleaned.warnings.end());
        log("Gespeichert: " + placed->name);
        return doc;
    }

    // The name document n would be written under, by the steps write() takes
    // before it reads any page, with nothing logged, made or written; the
    // names planned for the documents before it count as taken. Empty when
    // the document would not be written; an error only when cancelled.
    Result<std::string> plannedName(int64_t n, const DocumentChunk& chunk, std::vector<RunWarning>& warnings) {
        DocumentOutcome doc;
        Plan plan;
        if (!prepare(n, chunk, plan, doc, warnings)) {
            if (doc.error && doc.error->is(ErrorKind::Cancelled)) return std::unexpected(*doc.error);
            return std::string();
        }
        reserved_.insert(plan.target / plan.settledName);
        return plan.settledName;
    }

private:
    // A document whose name was fixed before the run (see fixedNames).
    DocumentOutcome writeFixed(int64_t n, const DocumentChunk& chunk, const std::string& fixed,
                               std::vector<RunWarning>& warnings) {
        DocumentOutcome doc;
        doc.part = n;
        doc.source = sourcePath_;
        const fs::path target = targetFolder(chunk);
        if (target != fs::path(outputFolder_)) doc.trayFolder = target.string();
        if (chunk.Pages.empty()) {
            if (auto valid = source_.check(chunk.StartPage, chunk.EndPage); !valid) return failed(doc, valid.error());
        } else {
            for (int64_t page : chunk.Pages)
                if (auto valid = source_.check(page, page); !valid) return failed(doc, valid.error());
        }
        const std::vector<int64_t> selection = pageSelection(chunk);
        if (selection.empty()) {
            log("Part " + num(n) + ": Alle Seiten leer – wird übersprungen.");
            return skipped(doc, "Alle Seiten leer");
        }
        doc.pages = static_cast<int64_t>(selection.size());
        doc.path = (target / fixed).string();
        removeStalePending(target, fixed);

        if (auto stop = env_.cancel.check(); !stop) return failed(doc, stop.error());
        auto part = source_.assemble(selection);
        if (!part) return failed(doc, part.error());
        const CleanUp cleaned = cleanUp(n, *part, selection);
        auto pending = part->writePending((target / fixed).string());
        if (!pending) return failed(doc, pending.error());
        auto free = pending->placeIfFree(target / fixed);
        if (!free) return failed(doc, free.error());
        doc.status = DocumentStatus::Written;
        for (const std::string& line : cleaned.lines) log(line);
        warnings.insert(warnings.end(), cleaned.warnings.begin(), cleaned.warnings.end());
        if (*free) {
            log("Gespeichert: " + fixed);
            return doc;
        }
        // The name is taken: by an earlier attempt at this very document when
        // the bytes are the same (the pending file goes), else by another file.
        if (sameContent(pending->temporaryPath(), target / fixed)) {
            log("Bereits geschrieben (früherer Versuch): " + fixed);
            return doc;
        }
        auto placed = placeByConflictRule(*pending, target, fixed, ext_, conflictMode_, now_);
        if (!placed) return failed(doc, placed.error());
        if (placed->skipped) {
            log("Übersprungen (Datei existiert bereits): " + fixed);
            return skipped(doc, "Datei existiert bereits");
        }
        doc.naming = conflictMode_ == "timestamp" ? Naming::Timestamp
                     : conflictMode_ == "overwrite" ? Naming::Replaced
                                                    : Naming::Renamed;
        doc.path = (target / placed->name).string();
        log("Gespeichert: " + placed->name);
        return doc;
    }

    void log(const std::string& line) const {
        if (logFn_) logFn_(line);
    }

    // Where a part goes, under which name and with which pages, before its
    // pages are written.
    struct Plan {
        fs::path target;        // the output folder or the chunk's tray folder
        std::string name;       // the name planned for the part
        std::string smartName;  // the cleaned content name; empty for a part name
        // The name the conflict rule settles on now: the part is placed by the
        // rule again when it is written (placeByConflictRule starts from `name`).
        std::string settledName;
        bool replacing = false; // the conflict rule replaces a file of that name
        std::vector<int64_t> selection;  // the pages kept
    };

    DocumentOutcome& failed(DocumentOutcome& doc, const Error& e) const {
        log("[Warnung] Fehler beim Erstellen von Part " + num(doc.part) + ": " + e.text);
        doc.status = DocumentStatus::Failed;
        doc.error = e;
        return doc;
    }

    static DocumentOutcome& skipped(DocumentOutcome& doc, std::string reason) {
        doc.status = DocumentStatus::Skipped;
        doc.reason = std::move(reason);
        return doc;
    }

    // The document's folder, name and pages, and the conflict rule's say on
    // its name: false when it ends here, failed or skipped (`doc` tells).
    bool prepare(int64_t n, const DocumentChunk& chunk, Plan& plan, DocumentOutcome& doc,
                 std::vector<RunWarning>& warnings) {
        doc.part = n;
        doc.source = sourcePath_;
        plan.target = targetFolder(chunk);
        if (plan.target != fs::path(outputFolder_)) doc.trayFolder = plan.target.string();
        auto fails = [&](const Error& e) {
            failed(doc, e);
            return false;
        };
        if (auto named = name(n, chunk, plan, warnings); !named) return fails(named.error());

        if (chunk.Pages.empty()) {
            if (auto valid = source_.check(chunk.StartPage, chunk.EndPage); !valid) return fails(valid.error());
        } else {
            for (int64_t page : chunk.Pages)
                if (auto valid = source_.check(page, page); !valid) return fails(valid.error());
        }
        plan.selection = pageSelection(chunk);
        if (plan.selection.empty()) {
            log("Part " + num(n) + ": Alle Seiten leer – wird übersprungen.");
            skipped(doc, "Alle Seiten leer");
            return false;
        }
        doc.pages = static_cast<int64_t>(plan.selection.size());
        doc.path = (plan.target / plan.name).string();

        auto settled = settle(plan);
        if (!settled) return fails(settled.error());
        if (!*settled) {
            skipped(doc, "Datei existiert bereits");
            return false;
        }
        return true;
    }

    // The part's name: the name of the archive barcode it begins with, else
    // its content name when smart renaming finds one (either made free here
    // already, as content names are), else "<stem>_part<n><ext>".
    Result<> name(int64_t n, const DocumentChunk& chunk, Plan& plan, std::vector<RunWarning>& warnings) {
        plan.name = stem_ + "_part" + num(n) + ext_;
        const std::string coded = barcodeName(chunk);
        plan.smartName = coded.empty() ? ZR_TRY(smartNameFor(n, chunk, plan.target, warnings)) : coded;
        if (plan.smartName.empty()) return {};
        plan.name = ZR_TRY(freeSmartName(plan.target, plan.smartName));
        log((coded.empty() ? "Smart Renaming angewendet: " : "Name aus Barcode angewendet: ") + plan.name);
        return {};
    }

    // A document that begins on the page of a start barcode (an archive
    // sticker matching the start pattern) is named by it: the code's text,
    // or the pattern's first group, as the analysis carried it. Empty for
    // every other document, and for one whose first page is no longer the
    // code's page (the editor moved its cut).
    static std::string barcodeName(const DocumentChunk& chunk) {
        const SplitCause& cause = chunk.Cause;
        if (cause.kind != "barcode" || cause.note.empty()) return {};
        const int64_t first = chunk.Pages.empty() ? chunk.StartPage : chunk.Pages.front();
        if (cause.page != first) return {};
        return cleanSmartName(cause.note);
    }

    // The conflict rule's plan for a part name (smart names are free
    // already): false when the part is skipped.
    Result<bool> settle(Plan& plan) const {
        if (!plan.smartName.empty()) {
            plan.settledName = plan.name;
            return true;
        }
        const NameChoice choice = ZR_TRY(settleName(plan.target, plan.name, ext_, conflictMode_, now_, reserved_));
        if (choice.action == NameChoice::Skip) {
            log("Übersprungen (Datei existiert bereits): " + plan.name);
            return false;
        }
        if (choice.existing == ExistingFile::Replace && sameFile(plan.target / plan.name, sourcePath_))
            return fail("die Zieldatei ist die Quelldatei");
        plan.replacing = choice.existing == ExistingFile::Replace;
        plan.settledName = choice.name;
        return true;
    }

    // Writes the part once and places it. The name is taken only now,
    // exclusively: a writer that took the planned name meanwhile sends this
    // part on to the next free one.
    Result<Placement> writeAndPlace(PdfAssembly& part, const Plan& plan) const {
        auto pending = ZR_TRY(part.writePending((plan.target / plan.name).string()));
        return plan.smartName.empty() ? placeByConflictRule(pending, plan.target, plan.name, ext_, conflictMode_, now_)
                                      : placeSmart(pending, plan.target, plan.smartName);
    }

    // The chunk's tray folder, made when missing; the output folder when it
    // has none or the tray folder cannot be made.
    // While planning nothing is made: a folder still missing will be made,
    // one that is not a folder will not.
    fs::path targetFolder(const DocumentChunk& chunk) const {
        if (chunk.TargetFolder.empty()) return outputFolder_;
        if (planning_) {
            std::error_code ec;
            const auto status = fs::status(chunk.TargetFolder, ec);
            return fs::exists(status) && !fs::is_directory(status) ? fs::path(outputFolder_)
                                                                   : fs::path(chunk.TargetFolder);
        }
        auto made = makeFolders(chunk.TargetFolder);
        if (!made) {
            log("Ablage-Verzeichnis " + chunk.TargetFolder + " konnte nicht erstellt werden: " + made.error().text +
                ". Speichere im Standard-Ausgabeordner.");
            return outputFolder_;
        }
        log("Verwende Ablage-Zielverzeichnis: " + chunk.TargetFolder);
        return chunk.TargetFolder;
    }

    // The cleaned content name of the document, empty when smart renaming is
    // off or finds none. A page text that cannot be read is a warning.
    Result<std::string> smartNameFor(int64_t n, const DocumentChunk& chunk, const fs::path& /*target*/,
                                     std::vector<RunWarning>& warnings) {
        const auto& settings = env_.settings;
        if (!settings || !settings->EnableSmartRenaming) return std::string();
        ZR_TRY_VOID(env_.cancel.check());
        const std::string& work = renameWorkFolder();
        const LogFn log = [this](const std::string& line) { this->log(line); };
        // The name is read from the document's first page, wherever it stood in the source.
        const int64_t first = chunk.Pages.empty() ? chunk.StartPage : chunk.Pages.front();
        // The page's lines come along with its text: the headline names the document.
        Result<NamingPage> page = [&]() -> Result<NamingPage> {
            if (env_.pageText) return NamingPage{ZR_TRY(env_.pageText(sourcePath_, first, work, log, *settings)), {}};
            PageReading read =
                ZR_TRY(readPageForNaming(source_.doc, first, work, log, *settings, env_.ocrEngine, env_.cancel));
            return namingPageOfOcrLines(std::move(read.text), read.lines);
        }();
        if (!page) {
            if (page.error().is(ErrorKind::Cancelled)) return std::unexpected(page.error());
            warnings.push_back(RunWarning{n, first, sourcePath_, page.error()});
            return std::string();
        }
        return cleanSmartName(smartRawName(*page, settings->SmartRenamingMode, settings->SmartRenamingRegex));
    }

    // The work folder for page images of smart names: made on first use,
    // removed when the run ends; the system temporary folder when it cannot
    // be made.
    const std::string& renameWorkFolder() {
        if (!renameWorkFolder_.empty()) return renameWorkFolder_;
        if (auto made = TempDir::create("dezedududi-rename-")) {
            renameFolder_ = std::move(*made);
            renameWorkFolder_ = renameFolder_->path().string();
        } else {
            std::error_code ec;
            renameWorkFolder_ = fs::temp_directory_path(ec).string();
            if (ec || renameWorkFolder_.empty()) renameWorkFolder_ = "/tmp";
        }
        return renameWorkFolder_;
    }

    Result<std::string> freeSmartName(const fs::path& target, const std::string& cleaned) const {
        return freeName(
            target, [&](int i) { return i == 0 ? cleaned + ext_ : cleaned + "_" + num(i) + ext_; }, 0, reserved_);
    }

    Result<Placement> placeSmart(NewFile& file, const fs::path& target, const std::string& cleaned) const {
        auto name = ZR_TRY(placeUnderFreeName(
            file, target, [&](int i) { return i == 0 ? cleaned + ext_ : cleaned + "_" + num(i) + ext_; }, 0));
        return Placement{false, name};
    }

    // The chunk's pages, less its blank ones when blank pages are removed.
    std::vector<int64_t> pageSelection(const DocumentChunk& chunk) const {
        std::vector<int64_t> selection;
        const bool removeBlank = env_.settings && env_.settings->RemoveBlankPages;
        std::set<int64_t> blank;
        if (removeBlank) blank.insert(chunk.BlankPages.begin(), chunk.BlankPages.end());
        for (int64_t page : pagesOf(chunk)) {
            if (blank.count(page)) log("Seite " + num(page) + ": Leere Seite – wird nicht in Ausgabe übernommen.");
            else selection.push_back(page);
        }
        return selection;
    }

    // What cleaning a part up did: its log lines and warnings, reported once
    // the part is written.
    struct CleanUp {
        std::vector<std::string> lines;
        std::vector<RunWarning> warnings;
    };

    // Comment removal and turning, in memory before the part is written; a
    // failure of either is a warning and the part is written without it.
    CleanUp cleanUp(int64_t n, PdfAssembly& part, const std::vector<int64_t>& selection) {
        CleanUp done;
        const auto& settings = env_.settings;
        if (settings && settings->RemoveMatchedAnnotations) {
            if (auto removed = RemoveMatchingAnnotations(part, settings->SearchWordsAnnotations); !removed) {
                done.lines.push_back("[Warnung] Fehler beim Entfernen der Kommentare in Part " + num(n) + ": " +
                                     removed.error().text);
                done.warnings.push_back(RunWarning{n, 0, sourcePath_, removed.error()});
            }
        }
        if (settings && settings->CorrectOrientation) {
            const LogFn log = [&done](const std::string& line) { done.lines.push_back(line); };
            if (auto turned = NormalizeRotation(part, log); !turned) {
                done.lines.push_back("[Warnung] Fehler bei Ausrichtungskorrektur für Part " + num(n) + ": " +
                                     turned.error().text);
                done.warnings.push_back(RunWarning{n, 0, sourcePath_, turned.error()});
            } else {
                turnUpright(n, part, selection, done);
            }
        }
        return done;
    }

    // Pages whose content does not stand upright (a sheet fed upside down or
    // sideways) get the /Rotate that sets them upright; the scan itself is
    // not touched. A page that cannot be tested (its scan does not decode:
    // the analysis has reported that) keeps its turn.
    void turnUpright(int64_t n, PdfAssembly& part, const std::vector<int64_t>& selection, CleanUp& done) {
        OcrEngine* engine = nullptr;
        if (env_.ocrEngine)
            if (auto made = env_.ocrEngine()) engine = *made;
        for (size_t i = 0; i < selection.size(); ++i) {
            const int64_t page = selection[i];
            auto turn = uprightTurn(source_.doc, page, engine);
            if (!turn || *turn == 0) continue;
            const auto at = static_cast<int64_t>(i) + 1;
            auto current = part.pageRotation(at);
            auto set = current ? part.setPageRotation(at, normalizeAngle(*current + *turn))
                               : Result<>(std::unexpected(current.error()));
            if (!set) {
                done.warnings.push_back(RunWarning{n, page, sourcePath_, set.error()});
                continue;
            }
            done.lines.push_back("Seite " + num(page) + ": Inhalt steht nicht aufrecht – wird um " + num(*turn) +
                                 "° gedreht.");
        }
    }

    const std::string& sourcePath_;
    const std::string& outputFolder_;
    const LogFn& logFn_;
    const SplitEnvironment& env_;
    Source source_;
    std::string stem_, ext_, conflictMode_;
    std::function<std::time_t()> now_;
    std::optional<TempDir> renameFolder_;      // made on first use, removed when the run ends
    std::string renameWorkFolder_;
    const bool planning_;    // names are planned, nothing is written
    Reserved reserved_;      // the names planned so far
};

}  // namespace

RunReport writeSplit(const std::string& sourcePath, const std::string& outputFolder,
                     const std::vector<DocumentChunk>& chunks, const LogFn& logFn, const ProgressFn& progressFn,
                     const SplitEnvironment& env) {
    RunReport report;
    const auto total = static_cast<int64_t>(chunks.size());
    report.requested = total;
    if (logFn) logFn(num(total) + " Dokumente gefunden. Erzeuge PDF-Dateien...");
    if (chunks.empty()) return report;

    auto failRun = [&](const Error& e) {
        if (logFn) logFn("[Fehler] " + userMessageLine(e));
        report.error = e;
        report.failRemaining(total, e, sourcePath);
        return report;
    };
    // Checked before any work: a folder that is missing or takes no file
    // would fail every document, one after the other.
    if (auto usable = checkOutputFolder(outputFolder); !usable) return failRun(usable.error());
    SplitRun run(sourcePath, outputFolder, logFn, env);
    if (auto problem = run.sourceProblem()) return failRun(*problem);

    for (int64_t n = 1; n <= total; ++n) {
        if (auto stop = env.cancel.check(); !stop) {
            report.error = stop.error();
            break;
        }
        DocumentOutcome doc = run.write(n, chunks[static_cast<size_t>(n - 1)], report.warnings);
        const bool ends = doc.error && endsRun(*doc.error);
        if (doc.error && doc.error->is(ErrorKind::Cancelled)) {
            report.error = *doc.error;  // a document stopped halfway is not a failed one
            break;
        }
        report.documents.push_back(std::move(doc));
        // Reported when the document is done, so 100 means the last one is.
        if (progressFn) progressFn(percent(n, total));
        if (ends) {
            report.error = *report.documents.back().error;
            break;
        }
    }
    return report;
}

Result<std::vector<std::string>> PlanSplitNames(const std::string& sourcePath, const std::string& outputFolder,
                                                const std::vector<DocumentChunk>& chunks, const SplitEnvironment& env) {
    const LogFn silent;
    SplitRun run(sourcePath, outputFolder, silent, env, true);
    if (auto problem = run.sourceProblem()) return std::unexpected(*problem);
    std::vector<std::string> names;
    std::vector<RunWarning> warnings;  // the run itself reports them
    for (size_t i = 0; i < chunks.size(); ++i) {
        ZR_TRY_VOID(env.cancel.check());
        names.push_back(ZR_TRY(run.plannedName(static_cast<int64_t>(i) + 1, chunks[i], warnings)));
    }
    return names;
}

}  // namespace zerlino
