#include "app/registry.h"
#include "core/update/update.h"

namespace zerlino {

void registerUpdateOperations(Registry& r) { r.bind("CheckForUpdates", &App::CheckForUpdates); }

}  // namespace zerlino
