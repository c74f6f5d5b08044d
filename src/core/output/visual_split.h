#pragma once
// Documents rebuilt page by page in the visual editor: each output document
// is a list of pages, each taken from the main source or another PDF, in any
// order, possibly twice, possibly turned. ExecuteAdvancedSplit writes them as
// "<stem>_part<n><ext>" into the output folder and can add a text layer.
//
// A failure of one document is a log line and the run goes on; the run's
// report tells what became of every document. Source files are never changed; an existing file is
// only replaced under the "overwrite" rule and never when it is one of the
// run's sources.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/config/config.h"
#include "core/analysis/chunk.h"
#include "core/ocr/ocr_engine.h"
#include "core/output/run_report.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

// One page of an output document.
struct VisualSplitPage {
    int64_t PageNum = 0;     // 1-based within its source file
    int64_t Rotation = 0;    // clockwise degrees to add; 0 and 360 mean none
    std::string SourceFile;  // empty: the main source of the run
    bool operator==(const VisualSplitPage&) const = default;
};

// One output document: its pages in output order.
struct VisualSplitChunk {
    std::vector<VisualSplitPage> Pages;
    bool operator==(const VisualSplitChunk&) const = default;
};

// JSON keys: pageNum, rotation, sourceFile; a chunk is {"pages": [...]}.
// Missing or null members read as their defaults (no pages, no turn, main source).
void to_json(nlohmann::json& j, const VisualSplitPage& p);
void from_json(const nlohmann::json& j, VisualSplitPage& p);
void to_json(nlohmann::json& j, const VisualSplitChunk& c);
void from_json(const nlohmann::json& j, VisualSplitChunk& c);

// A run of consecutive pages of one document that come from the same file.
struct pageGroup {
    std::string srcFile;                 // the main source when the pages name none
    std::vector<std::string> span;       // page numbers as decimal texts, output order
    std::vector<VisualSplitPage> pages;  // the pages themselves, output order
};

// The document's pages cut into groups: a page joins the group before it when
// its file (byte for byte, empty meaning `mainSource`) is the same.
std::vector<pageGroup> groupPages(const VisualSplitChunk& chunk, const std::string& mainSource);

// What a visual split run takes from its surroundings; empty members mean the
// real thing (system clock, the text layer of ocr_layer.h with `ocrEngine`).
struct VisualSplitEnvironment {
    // The run's settings; none when they could not be read (conflict rule "rename").
    std::optional<AppConfig> settings;
    std::function<std::time_t()> now;
    std::function<Result<>(const std::string& pdfPath, const LogFn&, const ProgressFn&)> embedOcrLayer;
    OcrEngineFn ocrEngine;  // for the text layer; none: it fails (a warning)
    CancelToken cancel;  // checked before each document and during its text layer
};

enum class OcrLayer { Off, On };

// Writes every document with pages, in list order, as part n = its position
// in the list (empty documents keep their number and write nothing). A
// document drawn from several groups is collected group by group in memory
// and written once. Names are settled by the conflict rule when the file is
// placed (see placeByConflictRule). Pages are turned by their Rotation (multiples of 90
// only) at their output position. Output files carry a classic
// cross-reference table (no object or cross-reference streams). With
// OcrLayer::On every written document gets a text layer; a failure of that
// step keeps the document without one (a warning of the report). An output
// folder that is missing or takes no file fails every document before any
// work; a full disk or a cancellation ends the run at once. Progress reaches a
// document's share of 100 when it is placed, and moves within it while its
// text layer is made.
RunReport ExecuteAdvancedSplit(const std::string& mainSource, const std::string& outputFolder,
                               const std::vector<VisualSplitChunk>& documents, OcrLayer ocr, const LogFn& log,
                               const ProgressFn& progress, const VisualSplitEnvironment& env = {});

}  // namespace zerlino
