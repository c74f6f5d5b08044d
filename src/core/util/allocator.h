#pragma once
// Process-wide tuning of the C library's allocator, applied once at start.

namespace zerlino {

// Scanned pages pass through qpdf as stream buffers of one to a few
// megabytes, allocated and freed once per page. With the allocator's
// defaults each of them is a fresh mmap, zero-filled page by page and
// unmapped again, which made copying a 200-page scan cost five times the
// CPU of the copy itself. Serving such sizes from the heap, and keeping a
// few megabytes of freed heap for the next page, reuses the same memory;
// peak memory stays the same. Decoded page images are tens of megabytes each
// (600 dpi A4 in RGBA is 133 MB): mapped fresh for every page, touching the
// new pages would cost more than decoding the JPEG, so they come from the heap
// as well and the freed heap is kept up to that size. The analysis returns
// what is free to the system when it ends (malloc_trim), which leaves the
// setting alone. Called once by each program's main(), before any thread
// exists; never per run, so runs at the same time cannot undo each other's.
void tuneAllocatorForPageStreams();

}  // namespace zerlino
