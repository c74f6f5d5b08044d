#include "core/output/duplex.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/analysis/chunk.h"
#include "core/pdf/pdf_write.h"
#include "core/output/split_writer.h"
#include "core/util/files.h"

namespace zerlino {

namespace fs = std::filesystem;

namespace {

// The name a back page is known by in messages: the back file's base name
// less a lower-case ".pdf", then "_page_<n>.pdf".
std::string backPageName(const std::string& backPath, size_t pageNumber) {
    std::string base = baseName(backPath);
    if (base.size() > 3 && base.ends_with(".pdf")) base.resize(base.size() - 4);
    return base + "_page_" + std::to_string(pageNumber) + ".pdf";
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

struct Side {
    QPDF doc;
    std::vector<QPDFPageObjectHelper> pages;
};

Result<> load(Side& side, const std::string& path) {
    ZR_TRY_VOID(openPdf(side.doc, path));
    try {
        side.pages = QPDFPageDocumentHelper(side.doc).getAllPages();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (side.pages.empty()) return fail(ErrorKind::InvalidInput, kNoPagesText);
    return {};
}

}  // namespace

Result<std::string> MergeDuplex(const std::string& frontPath, const std::string& backPath,
                                const std::string& outputPath, BackOrder order, BackTurn turn,
                                const DuplexTarget& target) {
    ZR_TRY_VOID(target.cancel.check());
    Side front, back;
    if (auto r = load(front, frontPath); !r) return failWrapped("fehler beim Extrahieren der Vorderseiten", r.error());
    if (auto r = load(back, backPath); !r) return failWrapped("fehler beim Extrahieren der Rückseiten", r.error());

    // Back pages keep their page number in the back file for messages.
    std::vector<size_t> backOrder(back.pages.size());
    for (size_t i = 0; i < backOrder.size(); ++i) backOrder[i] = i;
    if (order == BackOrder::Reversed) std::reverse(backOrder.begin(), backOrder.end());

    if (front.pages.empty() && back.pages.empty()) return fail("keine Seiten zum Zusammenführen gefunden");
    if (target.conflictMode == "overwrite" && (sameFile(outputPath, frontPath) || sameFile(outputPath, backPath)))
        return fail("fehler beim finalen Merge: die Zieldatei ist eine der Eingabedateien");

    QPDF out;
    try {
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        size_t count = std::max(front.pages.size(), back.pages.size());
        for (size_t i = 0; i < count; ++i) {
            if (i < front.pages.size()) pages.addPage(front.pages[i], false);
            if (i < back.pages.size()) {
                size_t index = backOrder[i];
                pages.addPage(back.pages[index], false);
                if (turn == BackTurn::Turn180) {
                    // Turn the copy in the result; the back file itself is untouched.
                    try {
                        QPDFPageObjectHelper(out.getAllPages().back()).rotatePage(180, true);
                    } catch (const std::exception& e) {
                        return fail("fehler beim Drehen der Rückseite " + backPageName(backPath, index + 1) + ": " +
                                    e.what());
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        return failWrapped("fehler beim finalen Merge", Error(e.what()));
    }
    ZR_TRY_VOID(target.cancel.check());
    auto pending = writePdfPending(out, outputPath);
    if (!pending) return failWrapped("fehler beim finalen Merge", pending.error());
    const fs::path path(outputPath);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    auto [stem, ext] = splitStem(path.filename().string());
    auto placed = placeByConflictRule(*pending, folder, path.filename().string(), ext, target.conflictMode, target.now);
    if (!placed) return failWrapped("fehler beim finalen Merge", placed.error());
    if (placed->skipped) return std::string();
    return (path.parent_path().empty() ? fs::path(placed->name) : folder / placed->name).string();
}

RunReport mergeDuplexReport(const std::string& frontPath, const std::string& backPath, const std::string& outputPath,
                            BackOrder order, BackTurn turn, const DuplexTarget& target) {
    RunReport report;
    report.requested = 1;
    DocumentOutcome doc;
    doc.part = 1;
    doc.source = frontPath;
    doc.path = outputPath;
    auto merged = MergeDuplex(frontPath, backPath, outputPath, order, turn, target);
    if (!merged && merged.error().is(ErrorKind::Cancelled)) {
        report.error = merged.error();
        return report;
    }
    if (!merged) {
        doc.status = DocumentStatus::Failed;
        doc.error = merged.error();
    } else if (merged->empty()) {
        doc.status = DocumentStatus::Skipped;
        doc.reason = "Datei existiert bereits";
    } else {
        doc.status = DocumentStatus::Written;
        doc.path = *merged;
        doc.naming = *merged == outputPath ? Naming::Part : Naming::Renamed;
        // Placed and complete; only the page count is read back.
        QPDF written;
        try {
            if (openPdf(written, *merged)) doc.pages = static_cast<int64_t>(written.getAllPages().size());
        } catch (const std::exception&) {
        }
    }
    report.documents.push_back(std::move(doc));
    return report;
}

}  // namespace zerlino
