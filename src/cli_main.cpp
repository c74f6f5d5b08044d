#include "cli/cli.h"
#include "core/util/allocator.h"

int main(int argc, char** argv) {
    zerlino::tuneAllocatorForPageStreams();
    return zerlino::runCli(argc, argv);
}
