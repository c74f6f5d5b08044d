#pragma once
// Split execution: writes one PDF per DocumentChunk of an analysed source,
// into the output folder or the chunk's tray folder, named by the part
// pattern ("<stem>_part<n><ext>") or after the document's content.
//
// A failure of one part is a log line and the run goes on with the next; the
// run's report tells what became of every part. An output folder that is
// missing or takes no file, or a source that cannot be read, fails every part
// before any work; a full disk or a cancellation ends the run at once.
// Nothing is written outside the output and tray folders, an existing file is
// only replaced under the "overwrite" rule, and the source file is never
// changed.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/ocr/ocr_engine.h"
#include "core/analysis/chunk.h"
#include "core/output/run_report.h"
#include "core/pdf/pdf_write.h"
#include "core/util/cancel.h"
#include "core/util/error.h"
#include "core/util/files.h"

namespace zerlino {

// Text of one page (1-based) of a PDF, for naming. `workFolder` takes
// temporary page images.
using PageTextFn = std::function<Result<std::string>(const std::string& path, int64_t page,
                                                     const std::string& workFolder, const LogFn& log,
                                                     const AppConfig& config)>;

// What a split run takes from its surroundings; empty members mean the
// real thing (page text of the document, system clock), except the OCR
// engine: without one, pages without text get no smart name (a warning).
struct SplitEnvironment {
    // The run's settings; none when they could not be read (conflict rule
    // "rename", no smart names, no page clean-up).
    std::optional<AppConfig> settings;
    PageTextFn pageText;
    OcrEngineFn ocrEngine;
    std::function<std::time_t()> now;
    CancelToken cancel;  // checked before each document
    // Names fixed before the run, the same for every attempt of one queued
    // job: document n is written under fixedNames[n-1] in its folder, with
    // no content name looked for. A file already there with the same bytes
    // was written by an earlier attempt and is kept; another file there is
    // settled by the conflict rule. Pending files an attempt that died left
    // for that name are removed. An empty entry (or none): the usual naming.
    std::vector<std::string> fixedNames;
};

// The longest a free-name search tries before it gives the part up.
inline constexpr int kMaxNameCandidates = 10000;

// Progress is reported when a part is done: (n / N) * 100 after part n.
RunReport writeSplit(const std::string& sourcePath, const std::string& outputFolder,
                     const std::vector<DocumentChunk>& chunks, const LogFn& log, const ProgressFn& progress,
                     const SplitEnvironment& env = {});

// The file name each of `chunks` would be written under by writeSplit
// now, in order: the same steps (tray folder, content name from the page
// text, conflict rule, blank pages), each document counting the names of
// those before it as taken. Page text comes as writeSplit takes it (OCR
// text read before is not read again). Nothing is logged, made or written.
// An empty name for a document that would not be written (all pages blank,
// skipped by the conflict rule, a bad page range). Errors: the source cannot
// be read, the run is cancelled.
Result<std::vector<std::string>> PlanSplitNames(const std::string& sourcePath, const std::string& outputFolder,
                                                const std::vector<DocumentChunk>& chunks,
                                                const SplitEnvironment& env = {});

// How a part whose name is taken already gets written.
struct NameChoice {
    enum Action { Write, Skip } action = Write;
    std::string name;                        // the name to write under
    ExistingFile existing = ExistingFile::Keep;  // Replace only under "overwrite" and its like
};

// Settles the name `name` (which ends in `ext`) in `folder` by the conflict
// rule `mode`: "skip" skips a taken name, "rename" counts up "<name>_2<ext>",
// "_3", ... to the first free name, "timestamp" inserts the local time of
// `now()` (a second clash within the same second gets a counter), "overwrite"
// replaces the file, any other mode acts as "rename". A free name is written
// as it is. Fails when no free name can be found. This is the plan made
// before writing; placeByConflictRule() settles the name when the file is
// placed.
Result<NameChoice> settleNameConflict(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& ext, const std::string& mode,
                                      const std::function<std::time_t()>& now);

// Where a finished file went under a conflict rule.
struct Placement {
    bool skipped = false;  // "skip" met a taken name: the file was not placed
    std::string name;      // the name it was placed under
};

// Places the finished `file` under `name` (which ends in `ext`) in `folder` by
// the conflict rule `mode`, taking every name exclusively, so two writers
// never take one name and neither replaces the other's file: "skip" does not
// place the file when the name is taken; "rename" moves on to "<name>_2<ext>",
// "_3", ... until a name is free; "timestamp" to the stamped name and then
// its counters; "overwrite" replaces. Any other mode acts as "rename". Fails
// when no free name is found within kMaxNameCandidates names.
Result<Placement> placeByConflictRule(NewFile& file, const std::filesystem::path& folder, const std::string& name,
                                      const std::string& ext, const std::string& mode,
                                      const std::function<std::time_t()>& now);

// Places `file` under the first free candidate(i), i = first, first + 1, ...
// (exclusively, as above) and returns that name.
Result<std::string> placeUnderFreeName(NewFile& file, const std::filesystem::path& folder,
                                       const std::function<std::string(int)>& candidate, int first);

// Base name split at its last dot: {"Scan", ".PDF"}; no dot gives an empty extension.
std::pair<std::string, std::string> splitStem(const std::string& baseName);

}  // namespace zerlino
