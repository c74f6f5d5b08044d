/*
 * Counts a run's documents by status and derives from those counts whether the run failed, which
 * error stands for it, a one-line summary in German or English, and a JSON form. The JSON calls
 * runFailed, summary and the counters, so it always agrees with the summary. add merges another
 * run's lists and totals, and failRemaining pads the document list with failed outcomes. Wherever
 * a total is shown or merged, it is the larger of requested and the number of documents held.
 */
#include "core/output/run_report.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/util/user_message.h"

namespace zerlino {

namespace {

// Each counter rescans the whole document list, so a summary makes several passes over it.
int64_t countOf(const RunReport& r, DocumentStatus s) {
    return std::count_if(r.documents.begin(), r.documents.end(), [s](const DocumentOutcome& d) { return d.status == s; });
}

std::string num(int64_t v) { return std::to_string(v); }

// The words of a summary line in one language.
struct SummaryWords {
    const char* cancelledAfter;  // "Abgebrochen nach "
    const char* of;              // " von "
    const char* documents;       // " Dokumenten"
    const char* file;
    const char* files;
    const char* written;         // " geschrieben"
    const char* noneWritten;     // "Keine Datei geschrieben: "
    const char* documentsFailed; // " Dokumenten fehlgeschlagen ("
    const char* failed;          // " fehlgeschlagen"
    const char* stopped;         // "; abgebrochen: "
    const char* skipped;         // " übersprungen"
    const char* sourcesFailed;   // " Quelldateien fehlgeschlagen"
    const char* warning;
    const char* warnings;
};

// The fourteen strings follow the field order of SummaryWords; for file and warning, summary picks
// the singular only when the count is exactly 1.
constexpr SummaryWords kGerman{"Abgebrochen nach ", " von ", " Dokumenten", "Datei", "Dateien", " geschrieben",
                               "Keine Datei geschrieben: ", " Dokumenten fehlgeschlagen (", " fehlgeschlagen",
                               "; abgebrochen: ", " übersprungen", " Quelldateien fehlgeschlagen", " Warnung",
                               " Warnungen"};
constexpr SummaryWords kEnglish{"Cancelled after ", " of ", " documents", "file", "files", " written",
                                "No file written: ", " documents failed (", " failed", "; stopped: ", " skipped",
                                " source files failed", " warning", " warnings"};

}  // namespace

int64_t RunReport::written() const { return countOf(*this, DocumentStatus::Written); }
int64_t RunReport::skipped() const { return countOf(*this, DocumentStatus::Skipped); }
int64_t RunReport::failed() const { return countOf(*this, DocumentStatus::Failed); }

// Order matters: an ending error always fails the run, and any written document then makes it
// partly successful even beside failures. With no documents at all, a run fails only if it has
// files and every one has an error, so an empty report does not count as failed.
bool RunReport::runFailed() const {
    if (error) return true;
    if (written() > 0) return false;
    if (failed() > 0) return true;
    // A batch whose files all failed before any document was made.
    return !files.empty() && std::all_of(files.begin(), files.end(), [](const FileOutcome& f) { return f.error.has_value(); });
}

// Precedence: the run's own error, then the first failed document that carries an error, then the
// first file with an error; the German fallback covers failed documents that hold no error.
Error RunReport::failure() const {
    if (error) return *error;
    for (const DocumentOutcome& d : documents)
        if (d.status == DocumentStatus::Failed && d.error) return *d.error;
    for (const FileOutcome& f : files)
        if (f.error) return *f.error;
    return Error("unbekannter Fehler");
}

std::string RunReport::summary(Language language) const {
    const SummaryWords& t = language == Language::English ? kEnglish : kGerman;
    auto why = [language](const Error& e) { return userMessageLine(e, language); };
    auto files = [&t](int64_t n) { return std::string(n == 1 ? t.file : t.files); };
    const int64_t w = written(), s = skipped(), f = failed();
    // Example: requested 5, cancelled after 2 written gives "Cancelled after 2 of 5 documents (2
    // files written)".
    const int64_t total = std::max<int64_t>(requested, static_cast<int64_t>(documents.size()));
    std::string line;
    // Cancellation is tested first, so a cancelled run never reads as "no file written" even when
    // nothing was written.
    if (cancelled()) {
        line = t.cancelledAfter + num(w + s + f) + t.of + num(total) + t.documents;
        if (w > 0) line += " (" + num(w) + " " + files(w) + t.written + ")";
    } else if (w == 0 && (f > 0 || error)) {
        line = t.noneWritten;
        if (f > 0) line += num(f) + t.of + num(total) + t.documentsFailed + why(failure()) + ")";
        else line += why(failure());
    } else {
        // The plural follows total, not w: 1 written of 4 gives "1 of 4 files written".
        line = num(w) + t.of + num(total) + " " + files(total) + t.written;
        if (f > 0) line += ", " + num(f) + t.failed;
        if (error) line += t.stopped + why(*error);
    }
    // These tails follow every branch. Example: 3 written, 1 skipped, 2 warnings out of 4 gives "3
    // of 4 files written, 1 skipped, 2 warnings".
    if (s > 0) line += ", " + num(s) + t.skipped;
    int64_t failedFiles = 0;
    // this-> is needed because the local lambda named files hides the member.
    for (const FileOutcome& file : this->files) failedFiles += file.error ? 1 : 0;
    if (failedFiles > 0) line += ", " + num(failedFiles) + t.of + num(static_cast<int64_t>(this->files.size())) + t.sourcesFailed;
    if (!warnings.empty()) line += ", " + num(static_cast<int64_t>(warnings.size())) + (warnings.size() == 1 ? t.warning : t.warnings);
    return line;
}

// The other run's error and message are not carried over. Its requested counts as at least its
// document count, so two runs of 3 and 4 documents give a batch total of 7.
void RunReport::add(const RunReport& other) {
    documents.insert(documents.end(), other.documents.begin(), other.documents.end());
    warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
    files.insert(files.end(), other.files.begin(), other.files.end());
    notStarted.insert(notStarted.end(), other.notStarted.begin(), other.notStarted.end());
    requested += std::max<int64_t>(other.requested, static_cast<int64_t>(other.documents.size()));
}

// Parts are numbered on from the documents already present, so with 2 present and total 5, parts 3
// to 5 are added. When the list already reaches total, nothing is added. requested is raised to
// total, never lowered.
void RunReport::failRemaining(int64_t total, const Error& why, const std::string& source) {
    requested = std::max(requested, total);
    for (int64_t n = static_cast<int64_t>(documents.size()) + 1; n <= total; ++n) {
        DocumentOutcome d;
        d.part = n;
        d.status = DocumentStatus::Failed;
        d.source = source;
        d.error = why;
        documents.push_back(std::move(d));
    }
}

const char* statusName(DocumentStatus status) {
    switch (status) {
        case DocumentStatus::Written: return "written";
        case DocumentStatus::Skipped: return "skipped";
        case DocumentStatus::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "failed";
}

const char* namingName(Naming naming) {
    switch (naming) {
        case Naming::Part: return "part";
        case Naming::Smart: return "smart";
        case Naming::Renamed: return "renamed";
        case Naming::Timestamp: return "timestamp";
        case Naming::Replaced: return "replaced";
    }
    return "part";
}

void to_json(nlohmann::json& j, const Error& error) {
    // The raw text and the user message are both kept, so a reader gets the detail and the display
    // form.
    j = nlohmann::json{{"kind", kindName(error.kind)}, {"text", error.text}, {"message", userMessage(error)}};
}

void to_json(nlohmann::json& j, const RunReport& r) {
    nlohmann::json docs = nlohmann::json::array();
    for (const DocumentOutcome& d : r.documents) {
        nlohmann::json doc{{"part", d.part},
                           {"status", statusName(d.status)},
                           {"source", d.source},
                           {"path", d.path},
                           {"name", d.path.empty() ? std::string() : d.path.substr(d.path.rfind('/') + 1)},
                           {"pages", d.pages},
                           {"trayFolder", d.trayFolder},
                           {"naming", namingName(d.naming)}};
        // reason and error are written only when set, so a written document has neither key.
        if (!d.reason.empty()) doc["reason"] = d.reason;
        if (d.error) doc["error"] = *d.error;
        docs.push_back(std::move(doc));
    }
    nlohmann::json warnings = nlohmann::json::array();
    for (const RunWarning& w : r.warnings)
        warnings.push_back({{"part", w.part}, {"page", w.page}, {"source", w.source}, {"error", w.error}});
    nlohmann::json files = nlohmann::json::array();
    for (const FileOutcome& f : r.files) {
        nlohmann::json file{{"source", f.source}, {"written", f.written}, {"failed", f.failed}};
        if (f.error) file["error"] = *f.error;
        files.push_back(std::move(file));
    }
    // summary() runs in its default German here. requested uses the same max as summary, so the
    // numbers match the summary line.
    j = nlohmann::json{{"ok", !r.runFailed()},
                       {"summary", r.summary()},
                       {"written", r.written()},
                       {"skipped", r.skipped()},
                       {"failed", r.failed()},
                       {"requested", std::max<int64_t>(r.requested, static_cast<int64_t>(r.documents.size()))},
                       {"cancelled", r.cancelled()},
                       {"documents", std::move(docs)},
                       {"warnings", std::move(warnings)},
                       {"files", std::move(files)},
                       {"notStarted", r.notStarted}};
    // Both keys are left out unless set, as in the document entries.
    if (r.error) j["error"] = *r.error;
    if (!r.message.empty()) j["message"] = r.message;
}

}  // namespace zerlino
