// The one-line summary of a run, in German for the window and the log, and
// in English for a command line whose locale asks for it: the same counts,
// the error's own (German) text kept as the detail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/output/run_report.h"

namespace zerlino {
namespace {

DocumentOutcome document(DocumentStatus status, std::optional<Error> error = {}) {
    DocumentOutcome d;
    d.status = status;
    d.error = std::move(error);
    return d;
}

TEST(RunSummary, SameCountsInGermanAndEnglish) {
    const Error full(ErrorKind::DiskFull, "fehler beim Schreiben von a.pdf: kein Speicherplatz frei");
    struct Case {
        std::string name;
        RunReport report;
        std::string german, english;
    };
    RunReport partly;
    partly.documents = {document(DocumentStatus::Written), document(DocumentStatus::Failed, full),
                        document(DocumentStatus::Skipped)};
    partly.warnings = {RunWarning{1, 3, "s.pdf", Error("OCR Fehler")}};
    RunReport none;
    none.documents = {document(DocumentStatus::Failed, full), document(DocumentStatus::Failed, full)};
    RunReport cancelled;
    cancelled.requested = 5;
    cancelled.documents = {document(DocumentStatus::Written), document(DocumentStatus::Written)};
    cancelled.error = Error(ErrorKind::Cancelled, "Abgebrochen");
    RunReport batch;
    batch.documents = {document(DocumentStatus::Written)};
    batch.files = {FileOutcome{"a.pdf", Error(ErrorKind::NotPdf, "keine PDF: a.pdf"), 0, 0}, FileOutcome{"b.pdf", {}, 1, 0}};
    const std::vector<Case> cases = {
        {"some failed, one skipped, a warning", partly,
         "1 von 3 Dateien geschrieben, 1 fehlgeschlagen, 1 übersprungen, 1 Warnung",
         "1 of 3 files written, 1 failed, 1 skipped, 1 warning"},
        {"nothing written", none,
         "Keine Datei geschrieben: 2 von 2 Dokumenten fehlgeschlagen (Kein Speicherplatz mehr frei (" + full.text + "))",
         "No file written: 2 of 2 documents failed (No space left on the device (" + full.text + "))"},
        {"cancelled", cancelled, "Abgebrochen nach 2 von 5 Dokumenten (2 Dateien geschrieben)",
         "Cancelled after 2 of 5 documents (2 files written)"},
        {"a batch with a file that failed", batch, "1 von 1 Datei geschrieben, 1 von 2 Quelldateien fehlgeschlagen",
         "1 of 1 file written, 1 of 2 source files failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report.summary(), c.german);
        EXPECT_EQ(c.report.summary(Language::English), c.english);
    }
}

}  // namespace
}  // namespace zerlino
