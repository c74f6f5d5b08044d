#pragma once
// OCR text of pages already read in this process. A page is read once per
// run of the program: the analysis reads it, and smart renaming and later
// analyses of the same unchanged file take the text from here.
//
// An entry is keyed by the engine's identity, the file's identity (device, inode, size
// and modification time, so a file written over is read afresh) and the
// 1-based page. Only successful readings are kept, at most kOcrCacheEntries
// of them; the oldest go first. Safe from any number of threads.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ocr/ocr_engine.h"

namespace zerlino {


struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at `path`, or none when it cannot be read.
std::optional<FileIdentity> fileIdentity(const std::string& path);

inline constexpr size_t kOcrCacheEntries = 4096;

// What is kept of a page read: its text, and its lines in short (the
// headline of a first page names the document; the word boxes are not kept).
struct OcrPageText {
    std::string text;
    std::vector<OcrTextLine> lines;
};

// What of a page was read: all of it, or only the part that names a
// document (see readPageForNaming). The two are kept apart, so a part never
// stands in for the whole page.
enum class OcrReading { WholePage, NamingPart };

std::optional<OcrPageText> cachedOcrPage(const OcrEngine& engine, const FileIdentity& file, int64_t page,
                                         OcrReading reading = OcrReading::WholePage);
void storeOcrPage(const OcrEngine& engine, const FileIdentity& file, int64_t page, OcrPageText read,
                  OcrReading reading = OcrReading::WholePage);

// The text alone; a text stored this way has no lines.
std::optional<std::string> cachedOcrText(const OcrEngine& engine, const FileIdentity& file, int64_t page);
void storeOcrText(const OcrEngine& engine, const FileIdentity& file, int64_t page, std::string text);

}  // namespace zerlino
