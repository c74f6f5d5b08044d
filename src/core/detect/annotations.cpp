#include "core/detect/annotations.h"

#include <set>

#include <qpdf/QPDF.hh>

#include "core/pdf/pdf_write.h"
#include "core/detect/text_match.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

// Windows-1252 code points of 0x80..0x9F; the five unassigned bytes keep
// their C1 value.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromWindows1252(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        appendCodePointUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

std::optional<std::string> fromUtf16Be(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        char32_t unit = (static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= s.size()) return std::nullopt;
            char32_t low = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        appendCodePointUtf8(out, unit);
    }
    return out;
}

// The text of an annotation's /Contents; empty when it is no string.
std::string annotationText(QPDFObjectHandle annot) {
    try {
        QPDFObjectHandle contents = annot.getKey("/Contents");
        if (!contents.isString()) return {};
        return decodePdfString(contents.getStringValue());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<AnnotationFinding> matchComment(const std::string& text, const std::string& searchWords) {
    if (text.find(kMarker) != std::string::npos) return AnnotationFinding{"Trennblatt", std::string(kMarker)};
    if (searchWords.empty()) return std::nullopt;
    std::string lower = lowerText(text);
    for (const auto& word : splitWordList(searchWords))
        if (lower.find(lowerText(word)) != std::string::npos) return AnnotationFinding{"Suchwort", word};
    return std::nullopt;
}

}  // namespace

std::string decodePdfString(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return fromUtf16Be(bytes.substr(2)).value_or(std::string());
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    return fromWindows1252(bytes);
}

Result<AnnotationFinding> CheckSplitAnnotation(PdfDocument& doc, int64_t page, const std::string& searchWords) {
    QPDFObjectHandle dict = ZR_TRY(doc.pageDictionary(page));
    try {
        if (!dict.isDictionary()) return AnnotationFinding{};
        QPDFObjectHandle annots = dict.getKey("/Annots");
        if (!annots.isArray()) return AnnotationFinding{};
        for (auto annot : annots.getArrayAsVector()) {
            if (!annot.isDictionary()) continue;
            std::string text = annotationText(annot);
            if (text.empty()) continue;
            if (auto found = matchComment(text, searchWords)) return *found;
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return AnnotationFinding{};
}

Result<AnnotationFinding> CheckSplitAnnotation(const std::string& path, int64_t page,
                                               const std::string& searchWords) {
    PdfDocument doc(path);
    return CheckSplitAnnotation(doc, page, searchWords);
}

Result<> RemoveMatchingAnnotations(const std::string& path, const std::string& searchWords) {
    PdfDocument doc(path);
    QPDF* pdf = ZR_TRY(doc.model());
    try {
        std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
        std::set<int> matched;
        for (auto& page : pages) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (!annots.isArray()) continue;
            for (auto annot : annots.getArrayAsVector()) {
                if (!annot.isIndirect() || !annot.isDictionary()) continue;
                std::string text = annotationText(annot);
                if (!text.empty() && matchComment(text, searchWords)) matched.insert(annot.getObjectID());
            }
        }
        if (matched.empty()) return {};

        for (auto& page : pages) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (!annots.isArray()) continue;
            for (int i = annots.getArrayNItems() - 1; i >= 0; --i) {
                QPDFObjectHandle item = annots.getArrayItem(i);
                if (item.isIndirect() && matched.count(item.getObjectID())) annots.eraseItem(i);
            }
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return writePdfReplacing(*pdf, path, static_cast<int64_t>(pdf->getAllPages().size()));
}

}  // namespace zerlino
