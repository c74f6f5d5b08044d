#include <cstddef>

#include "resources/resources.h"

// Bytes of the generated separator-sheet PDF, placed by zerlino_embed().
extern "C" const unsigned char zerlino_separator_sheets_pdf[];
extern "C" const unsigned char zerlino_separator_sheets_pdf_end[];

namespace zerlino {

std::string_view separatorSheetsPdf() {
    return {reinterpret_cast<const char*>(zerlino_separator_sheets_pdf),
            static_cast<size_t>(zerlino_separator_sheets_pdf_end - zerlino_separator_sheets_pdf)};
}

}  // namespace zerlino
