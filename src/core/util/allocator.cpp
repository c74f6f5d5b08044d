#include "core/util/allocator.h"

#include <malloc.h>

namespace zerlino {

void tuneAllocatorForPageStreams() {
    constexpr int kHeapUpTo = 160 << 20;    // blocks below this come from the heap
    constexpr int kKeepFreed = 160 << 20;   // freed heap kept before it is returned
    ::mallopt(M_MMAP_THRESHOLD, kHeapUpTo);
    ::mallopt(M_TRIM_THRESHOLD, kKeepFreed);
}

}  // namespace zerlino
