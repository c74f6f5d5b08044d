#include "app/registry.h"
#include "core/output/run_report.h"

namespace zerlino {

void registerAutomationOperations(Registry& r) {
    r.bind("ProcessFolder", &App::ProcessFolder);
    r.bind("StartWatcher", &App::StartWatcher);
    r.bind("StartServiceWatcher", &App::StartServiceWatcher);
    r.bind("StopWatcher", &App::StopWatcher);
}

}  // namespace zerlino
