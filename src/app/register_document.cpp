#include "app/registry.h"
#include "core/output/run_report.h"
#include "core/output/visual_split.h"

namespace zerlino {

// Operations of this group are bound here as they are built.
void registerDocumentOperations(Registry& r) {
    r.bind("PlanRun", &App::PlanRun);
    r.bind("AnalyzePDF", &App::AnalyzePDF);
    r.bind("CountPdfPages", &App::CountPdfPages);
    r.bind("ExecuteSplit", &App::ExecuteSplit);
    r.bind("ExecuteVisualSplit", &App::ExecuteVisualSplit);
    r.bind("ExecuteAdvancedVisualSplit", &App::ExecuteAdvancedVisualSplit);
    r.bind("MergeDuplex", &App::MergeDuplex);
    r.bind("CheckRunPaths", &App::CheckRunPaths);
    r.bind("CancelRun", &App::CancelRun);
}

}  // namespace zerlino
