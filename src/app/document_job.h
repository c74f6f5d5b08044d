#pragma once
// A document run as one value. Every front end (the window's bound calls, the
// CLI, batch and the watcher) fills a DocumentJob; App::planRun turns it into
// a RunPlan (paths checked, the analysis, the documents with their trays,
// turns and blank pages) and App::executeRun writes the plan and reports.
// The window's preview is the pause between the two; a correction in the
// editor changes the plan's documents before they are written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/run_report.h"
#include "core/analysis/chunk.h"
#include "core/config/config.h"
#include "core/util/cancel.h"
#include "core/util/error.h"
#include "core/util/progress.h"

namespace zerlino {

// Where a run's lines, progress and outcome go. App fills them with its
// events ("process:log", "process:error", "process:progress", "process:done",
// "process:report"); an empty member drops what it would carry.
struct RunSinks {
    LogFn log;
    LogFn error;
    ProgressFn progress;
    std::function<void()> done;
    std::function<void(const RunReport&)> report;
};

// Whether planning checks the paths before the analysis: the source a
// readable PDF, the output folder (when given) there and writable. Batch and
// watcher check their output folder once for all files and take each file
// as the analysis finds it.
enum class PathCheck { BeforeAnalysis, None };

struct DocumentJob {
    std::string source;        // the PDF to split
    std::string outputFolder;  // where documents without a tray folder go; empty while only analysing
    std::string mode;          // the analysis modes, "+"-joined ("qr+text")
    int64_t pagesPerDocument = 0;  // the page count of mode "pages"
    // The run's search words for mode "text"; they stand in for the settings'
    // own (App starts a job with those).
    std::string searchWords;
    PathCheck paths = PathCheck::None;
    // The settings of the whole run, read once when the job is made. When
    // they could not be read the run has the defaults and the error: the
    // analysis fails with it, the writer works under the defaults.
    AppConfig settings;
    std::optional<Error> settingsError;
    CancelToken cancel;  // checked between pages and documents
    RunSinks sinks;
};

// The documents a job will write, and the page tests of its analysis that
// failed (they become warnings of the run's report).
struct RunPlan {
    DocumentJob job;
    std::vector<DocumentChunk> documents;
    std::vector<PageWarning> warnings;
    // The file names fixed for the documents before they are written (a
    // queued job's, the same for each of its attempts); empty: the usual naming.
    std::vector<std::string> names;
};

// What the window's preview shows of a plan: its documents, and with smart
// renaming on the file names the split will write (an empty name for a
// document that will not be written). JSON: {"documents": [...], "names": [...]}.
struct RunPreview {
    std::vector<DocumentChunk> documents;
    std::vector<std::string> names;
};
void to_json(nlohmann::json& j, const RunPreview& p);

// Why a job has no plan: its paths, or the analysis (cancelled included).
struct PlanFailure {
    enum class Step { Paths, Analysis } step = Step::Analysis;
    Error error;
};

}  // namespace zerlino
