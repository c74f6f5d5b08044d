#pragma once
// Scripted detectors: each page says what every detector finds on it, so
// the page loop's rules can be tested without PDF content.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <ostream>

#include "core/analysis/analyze.h"
#include "core/util/files.h"
#include <algorithm>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zerlino {
// Readable chunks in failure messages.
inline void PrintTo(const DocumentChunk& c, std::ostream* os) { *os << nlohmann::json(c).dump(); }
}  // namespace zerlino

namespace zerlino::scripted {

struct ScriptPage {
    std::string text;                 // native text
    bool blank = false;               // what both blank tests answer
    std::optional<std::string> qr;    // QR content found
    AnnotationFinding comment;        // comment check result
    std::optional<std::string> ocr;   // OCR text; none: OCR fails
    std::optional<std::string> textError;   // ExtractTextFromPage fails
    std::optional<std::string> blankError;  // blank test fails
    std::optional<std::string> qrError;     // the QR search fails
    std::vector<PatchFinding> patch;        // patch codes found, best first
    std::optional<std::string> patchError;  // the patch search fails
    std::vector<LinearCode> barcodes;       // linear barcodes on the page, in reading order
    std::optional<std::string> barcodeError;  // the barcode search fails
    std::optional<DividerSheet> divider;    // a black or coloured sheet
};

// A page with native text.
inline ScriptPage T(std::string text) { return ScriptPage{.text = std::move(text)}; }
// A blank page.
inline ScriptPage B() { return ScriptPage{.blank = true}; }
// A scanned page with a QR content.
inline ScriptPage Q(std::string content) { return ScriptPage{.qr = std::move(content)}; }
// A scanned page whose OCR gives `text`.
inline ScriptPage O(std::string text) { return ScriptPage{.ocr = std::move(text)}; }

struct ScriptRun {
    Result<std::vector<DocumentChunk>> chunks;
    std::vector<std::string> log;
    std::vector<int> progress;
    std::vector<PageWarning> warnings;
    std::map<std::string, int> calls;  // detector name -> number of calls

    bool logged(const std::string& line) const;
};

// A real PDF with n empty pages (the loop reads its document model), the
// pages' content coming from the script.
std::filesystem::path blankPdf(const std::filesystem::path& dir, int pages);

ScriptRun runScript(const std::vector<ScriptPage>& pages, const std::string& mode, const AppConfig& config,
              int64_t pagesPerDocument = 1);

// Chunk shorthand for expectations.
DocumentChunk chunk(int64_t start, int64_t end, std::string route = "", std::string reason = "Original",
                    std::string folder = "");

// ---- implementation ----


inline bool ScriptRun::logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

inline std::filesystem::path blankPdf(const std::filesystem::path& dir, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (int i = 0; i < pages; ++i) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    auto path = dir / ("blank" + std::to_string(pages) + ".pdf");
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
}

inline ScriptRun runScript(const std::vector<ScriptPage>& pages, const std::string& mode, const AppConfig& config,
              int64_t pagesPerDocument) {
    static const TempDir dir = *TempDir::create("analysis-test-");
    const auto path = blankPdf(dir.path(), static_cast<int>(pages.size()));

    ScriptRun run;
    auto page = [&](int64_t p) -> const ScriptPage& { return pages.at(static_cast<size_t>(p - 1)); };
    Detectors d;
    d.countPages = [&](PdfDocument&) -> Result<int64_t> {
        ++run.calls["countPages"];
        return static_cast<int64_t>(pages.size());
    };
    d.extractText = [&](PdfDocument&, int64_t p) -> Result<std::string> {
        ++run.calls["extractText"];
        if (page(p).textError) return fail(*page(p).textError);
        return page(p).text;
    };
    auto blank = [&](int64_t p) -> Result<bool> {
        if (page(p).blankError) return fail(*page(p).blankError);
        return page(p).blank;
    };
    d.isBlank = [&](PdfDocument&, int64_t p) {
        ++run.calls["isBlank"];
        return blank(p);
    };
    d.image.isBlankSmart = [&](PdfDocument&, int64_t p, const std::filesystem::path&, int64_t) {
        ++run.calls["isBlankSmart"];
        return blank(p);
    };
    d.image.detectQr = [&](PdfDocument&, int64_t p) -> Result<QrFinding> {
        ++run.calls["detectQr"];
        if (page(p).qrError) return fail(*page(p).qrError);
        if (page(p).qr) return QrFinding{*page(p).qr, true};
        return QrFinding{};
    };
    d.image.detectPatch = [&](PdfDocument&, int64_t p) -> Result<std::vector<PatchFinding>> {
        ++run.calls["detectPatch"];
        if (page(p).patchError) return fail(*page(p).patchError);
        return page(p).patch;
    };
    d.image.detectDivider = [&](PdfDocument&, int64_t p) -> Result<std::optional<DividerSheet>> {
        ++run.calls["detectDivider"];
        return page(p).divider;
    };
    // As the real search: codes in order up to the first one taken, at most 24.
    d.image.detectBarcodes = [&](PdfDocument&, int64_t p, const LinearCodeTaker& take) -> Result<BarcodeRead> {
        ++run.calls["detectBarcodes"];
        if (page(p).barcodeError) return fail(*page(p).barcodeError);
        BarcodeRead read;
        for (const LinearCode& c : page(p).barcodes) {
            if (read.codes.size() == 24) {
                read.more = true;
                break;
            }
            read.codes.push_back(c);
            if (take(c)) {
                read.taken = true;
                break;
            }
        }
        return read;
    };
    d.checkAnnotation = [&](PdfDocument&, int64_t p, const std::string&) -> Result<AnnotationFinding> {
        ++run.calls["checkAnnotation"];
        return page(p).comment;
    };
    static int engine = 0;
    d.image.ocrEngine = [&]() -> Result<OcrEngine*> {
        ++run.calls["ocrEngine"];
        return reinterpret_cast<OcrEngine*>(&engine);
    };
    d.image.ocrPage = [&](PdfDocument&, int64_t p, OcrEngine&, const std::filesystem::path&,
                          const CancelToken&) -> Result<std::string> {
        ++run.calls["ocrPage"];
        if (!page(p).ocr) return fail("kein Bild");
        return *page(p).ocr;
    };
    d.rotatedPages = [&](PdfDocument&) {
        ++run.calls["rotatedPages"];
        return std::map<int64_t, int64_t>{};
    };
    run.chunks = analyzeWith(
        path.string(), mode, pagesPerDocument, config, d, [&](const std::string& l) { run.log.push_back(l); },
        [&](int v) { run.progress.push_back(v); }, {}, &run.warnings);
    return run;
}

inline DocumentChunk chunk(int64_t start, int64_t end, std::string route, std::string reason, std::string folder) {
    DocumentChunk c;
    c.StartPage = start;
    c.EndPage = end;
    c.Route = std::move(route);
    c.Reason = std::move(reason);
    c.TargetFolder = std::move(folder);
    return c;
}

}  // namespace zerlino::scripted
