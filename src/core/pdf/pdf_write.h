#pragma once
// Writing PDF files: always through a NewFile (util/files.h) in the target
// folder, every write checked, and a rename, so a failed write never leaves
// half a PDF and never damages a file that was there before. The writing of
// qpdf documents itself is in internal/qpdf_write.h; PdfDocument and
// PdfAssembly are the way the rest of the engine reaches it.

#include <cstdint>
#include <string>

#include "core/util/error.h"
#include "core/util/files.h"

namespace zerlino {

enum class ExistingFile {
    Replace,  // an existing file of that name is replaced
    Keep,     // the write fails if a file of that name appeared meanwhile
};

// The page count of a PDF file as qpdf reads it afresh, for checking a file
// that was just written.
Result<int64_t> rereadPageCount(const std::string& path);

}  // namespace zerlino
