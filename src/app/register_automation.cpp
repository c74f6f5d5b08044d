#include "app/registry.h"
#include "core/output/run_report.h"

namespace zerlino {

void registerAutomationOperations(Registry& r) {
    r.bind("ProcessFolder", &App::ProcessFolder, {"folder", "mode", "pagesPerDocument", "searchWords"});
    r.bind("StartWatcher", &App::StartWatcher, {"folder", "mode", "pagesPerDocument", "searchWords"});
    r.bind("StartServiceWatcher", &App::StartServiceWatcher);
    r.bind("StopWatcher", &App::StopWatcher);
    r.bind("WatchedFolder", &App::WatchedFolder);
    r.bind("GetQueueStatus", &App::GetQueueStatus);
}

}  // namespace zerlino
