#include "shell/entry.h"

#include <cstdio>

namespace zerlino {

int runProgram(int, char**) {
    std::fputs("pdf-zerlino: Fenstermodus ist noch nicht verfügbar\n", stderr);
    return 1;
}

}  // namespace zerlino
