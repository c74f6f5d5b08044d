#include "app/registry.h"
#include "update/update.h"

namespace zerlino {

void registerUpdateOperations(Registry& r) { r.bind("CheckForUpdates", &App::CheckForUpdates); }

}  // namespace zerlino
