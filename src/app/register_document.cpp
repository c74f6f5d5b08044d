#include "app/registry.h"
#include "core/output/run_report.h"
#include "core/output/visual_split.h"

namespace zerlino {

// Operations of this group are bound here as they are built.
void registerDocumentOperations(Registry& r) {
    r.bind("PlanRun", &App::PlanRun, {"source", "outputFolder", "mode", "pagesPerDocument", "searchWords"});
    r.bind("AnalyzePDF", &App::AnalyzePDF, {"source", "mode", "pagesPerDocument", "searchWords"});
    r.bind("CountPdfPages", &App::CountPdfPages, {"path"});
    r.bind("ExecuteSplit", &App::ExecuteSplit, {"source", "outputFolder", "chunks"});
    r.bind("ExecuteVisualSplit", &App::ExecuteVisualSplit, {"source", "outputFolder", "cuts"});
    r.bind("ExecuteAdvancedVisualSplit", &App::ExecuteAdvancedVisualSplit, {"source", "outputFolder", "chunks", "ocr"});
    r.bind("MergeDuplex", &App::MergeDuplex, {"front", "back", "reverseBack", "rotateBack", "outputFile"});
    r.bind("CheckRunPaths", &App::CheckRunPaths, {"source", "outputFolder"});
    r.bind("CancelRun", &App::CancelRun);
}

}  // namespace zerlino
