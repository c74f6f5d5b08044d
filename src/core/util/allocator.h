#pragma once
// Process-wide tuning of the C library's allocator, applied once at start.

namespace zerlino {

// Scanned pages pass through qpdf as stream buffers of one to a few
// megabytes, allocated and freed once per page. With the allocator's
// defaults each of them is a fresh mmap, zero-filled page by page and
// unmapped again, which made copying a 200-page scan cost five times the
// CPU of the copy itself. Serving such sizes from the heap, and keeping a
// few megabytes of freed heap for the next page, reuses the same memory;
// peak memory stays the same. Larger blocks (decoded page images) are still
// mapped and returned to the system when freed.
void tuneAllocatorForPageStreams();

}  // namespace zerlino
