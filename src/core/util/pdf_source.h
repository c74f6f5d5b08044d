#pragma once
// Paths of PDFs to read that come from outside (the UI, a hot folder): only
// a regular file (after following links) that starts as a PDF and fits the
// size limit is read. Checking never blocks: a FIFO or a device is refused
// before anything is read from it.

#include <cstdint>
#include <string>

#include "core/util/error.h"

namespace zerlino {

// The largest PDF we read as a whole: far above any scanned batch, far
// below what would exhaust the memory of an ordinary desktop.
inline constexpr uint64_t kMaxPdfSourceBytes = uint64_t{1} << 30;  // 1 GiB

// The PDF header "%PDF-" must appear within this many bytes from the start,
// as PDF readers accept it.
inline constexpr size_t kPdfHeaderWindow = 1024;

// An error with a German text when `path` is no PDF to read: not a regular
// file, larger than kMaxPdfSourceBytes, or no "%PDF-" near its start. A path
// that cannot be opened at all is left to the reader (its own message).
Result<> refuseNonPdfSource(const std::string& path);

// The same checks, and a path that cannot be opened is an error too (with
// the kind of the system's reason): the check of a run's input before any
// long work starts.
Result<> checkReadablePdf(const std::string& path);

// The whole file, after the checks above; a path that cannot be opened is an
// error with the system's reason.
Result<std::string> readPdfSource(const std::string& path);

}  // namespace zerlino
