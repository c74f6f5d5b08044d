#include "app/app.h"
#include "core/update/update.h"

namespace zerlino {

Result<UpdateInfo> App::CheckForUpdates() { return Check(GetAppVersion(), updateFeedUrl()); }

}  // namespace zerlino
