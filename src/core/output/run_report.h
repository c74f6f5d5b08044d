#pragma once
// The report of a run that writes documents: for every document the file it
// became (path, pages, tray folder, how it was named) or why it did not (left
// out by the conflict rule or because all its pages were blank, or failed
// with an error); warnings about pages and steps that did not stop a
// document; and what ended the run early. A file counts as written only once
// its checked write placed it under its name.
//
// Log lines tell a person what happens; the report is what front ends act
// on: the window's results view, the exit status and output of the command
// line, the watcher's and the batch's outcome per file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/error.h"
#include "core/util/user_message.h"

namespace zerlino {

enum class DocumentStatus { Written, Skipped, Failed };

// How a written file got its name.
enum class Naming {
    Part,       // the part pattern "<stem>_part<n><ext>" (or the name asked for)
    Smart,      // taken from the document's content
    Renamed,    // the wanted name was taken: a counter was added
    Timestamp,  // the wanted name was taken: the time was added
    Replaced,   // the wanted name was taken and the file replaced ("overwrite")
};

struct DocumentOutcome {
    int64_t part = 0;  // position in the run's list, from 1
    DocumentStatus status = DocumentStatus::Failed;
    std::string source;      // the file the document was taken from
    std::string path;        // written: where; otherwise the path it would have had, if known
    int64_t pages = 0;       // pages written (or that would have been)
    std::string trayFolder;  // the tray folder it went to; empty: the output folder
    Naming naming = Naming::Part;
    std::string reason;         // skipped: why, in German
    std::optional<Error> error;  // failed: why
};

// Something that went wrong without costing a document: a page whose turn
// or text could not be read, a text layer that could not be made.
struct RunWarning {
    int64_t part = 0;  // 0: not tied to one document
    int64_t page = 0;  // 0: not tied to one page
    std::string source;
    Error error;
};

// One input file of a batch or watcher run.
struct FileOutcome {
    std::string source;
    std::optional<Error> error;  // the file could not be analysed or split at all
    int64_t written = 0;
    int64_t failed = 0;
};

struct RunReport {
    std::vector<DocumentOutcome> documents;
    std::vector<RunWarning> warnings;
    std::vector<FileOutcome> files;  // batch and watcher runs
    // Source files a batch ended before (a cancellation, a full disk): not
    // started, so nothing of them was written.
    std::vector<std::string> notStarted;
    // What ended the run before its end (a cancellation, a full disk) or kept
    // it from starting (a missing output folder, an unreadable source).
    std::optional<Error> error;
    // Documents the run was asked to write (for "abgebrochen nach 2 von 5").
    int64_t requested = 0;
    // A line for the log where the operation has one of its own (duplex).
    std::string message;

    int64_t written() const;
    int64_t skipped() const;
    int64_t failed() const;
    bool cancelled() const { return error && error->is(ErrorKind::Cancelled); }

    // The run failed: it ended early, or something failed and nothing was
    // written. A run that wrote some of its documents is partly successful.
    bool runFailed() const;
    // Every asked-for document written (or left out on purpose), no warnings.
    bool clean() const { return !runFailed() && failed() == 0 && warnings.empty(); }

    // The error that stands for a failed run: the one that ended it, else the
    // first document's. Only meaningful when runFailed().
    Error failure() const;

    // One line: "4 von 4 Dateien geschrieben", "3 von 4 Dateien
    // geschrieben, 1 fehlgeschlagen", "Keine Datei geschrieben: 4 von 4
    // Dokumenten fehlgeschlagen (Ausgabeordner fehlt: ...)", "Abgebrochen nach
    // 2 von 5 Dokumenten", each with skipped documents and warnings added.
    // In English ("3 of 4 files written, 1 failed") for the command line of
    // a user whose locale asks for it; errors keep their German text there.
    std::string summary(Language language = Language::German) const;

    // Appends another run's documents, warnings and files (a batch collects
    // the runs of its files); its error becomes a file's error, not the batch's.
    void add(const RunReport& other);

    // Marks every document of `total` not yet in the report as failed with
    // `why` (a run that could not start).
    void failRemaining(int64_t total, const Error& why, const std::string& source);
};

const char* statusName(DocumentStatus status);
const char* namingName(Naming naming);

void to_json(nlohmann::json& j, const RunReport& report);
void to_json(nlohmann::json& j, const Error& error);

}  // namespace zerlino
