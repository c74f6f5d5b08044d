/*
 * Tunes the allocator first, then returns runProgram's result as the exit code.
 */
#include "core/util/allocator.h"
#include "shell/entry.h"

int main(int argc, char** argv) {
    zerlino::tuneAllocatorForPageStreams();
    return zerlino::runProgram(argc, argv);
}
