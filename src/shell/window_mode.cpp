#include "shell/window_mode.h"

#include "core/util/diag.h"

namespace zerlino {

int runWindowMode(App&) {
    diagLine("Das Programmfenster ist in diesem Build nicht verfügbar.");
    return 1;
}

}  // namespace zerlino
