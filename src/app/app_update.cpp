#include "app/app.h"
#include "update/update.h"

namespace zerlino {

Result<UpdateInfo> App::CheckForUpdates() { return Check(GetAppVersion(), updateFeedUrl()); }

}  // namespace zerlino
