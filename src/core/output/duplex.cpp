#include "core/output/duplex.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/analysis/chunk.h"
#include "core/pdf/pdf_assembly.h"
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

// The page count of an input; one without pages is an error.
Result<int64_t> pagesOf(PdfDocument& side) {
    const int64_t count = ZR_TRY(side.modelPageCount());
    if (count == 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
    return count;
}

// Front 1, back 1, front 2, ...: back pages in `backOrder` (0-based indexes
// into the back file), each turned when asked; the longer input's surplus
// follows at the end.
Result<PdfAssembly> interleave(PdfDocument& front, int64_t frontCount, PdfDocument& back,
                               const std::vector<int64_t>& backOrder, BackTurn turn) {
    auto merged = PdfAssembly::blank();
    if (!merged) return failWrapped("fehler beim finalen Merge", merged.error());
    const auto backCount = static_cast<int64_t>(backOrder.size());
    for (int64_t i = 0; i < std::max(frontCount, backCount); ++i) {
        if (i < frontCount) {
            if (auto added = merged->addPage(front, i + 1); !added)
                return failWrapped("fehler beim finalen Merge", added.error());
        }
        if (i >= backCount) continue;
        const int64_t index = backOrder[static_cast<size_t>(i)];
        if (auto added = merged->addPage(back, index + 1); !added)
            return failWrapped("fehler beim finalen Merge", added.error());
        if (turn != BackTurn::Turn180) continue;
        // Turn the copy in the result; the back file itself is untouched.
        const int64_t position = ZR_TRY(merged->pageCount());
        if (auto turned = merged->turnPage(position, 180); !turned)
            return failWrapped("fehler beim Drehen der Rückseite " + backPageName(back.path(), size_t(index + 1)),
                               turned.error());
    }
    return merged;
}

// Places the written result by the conflict rule; an empty path when "skip"
// met a taken name.
Result<std::string> place(NewFile& pending, const std::string& outputPath, const DuplexTarget& target) {
    const fs::path path(outputPath);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    auto [stem, ext] = splitStem(path.filename().string());
    auto placed = placeByConflictRule(pending, folder, path.filename().string(), ext, target.conflictMode, target.now);
    if (!placed) return failWrapped("fehler beim finalen Merge", placed.error());
    if (placed->skipped) return std::string();
    return (path.parent_path().empty() ? fs::path(placed->name) : folder / placed->name).string();
}

}  // namespace

Result<std::string> writeDuplexMerge(const std::string& frontPath, const std::string& backPath,
                                     const std::string& outputPath, BackOrder order, BackTurn turn,
                                     const DuplexTarget& target) {
    ZR_TRY_VOID(target.cancel.check());
    PdfDocument front(frontPath), back(backPath);
    auto frontCount = pagesOf(front);
    if (!frontCount) return failWrapped("fehler beim Extrahieren der Vorderseiten", frontCount.error());
    auto backCount = pagesOf(back);
    if (!backCount) return failWrapped("fehler beim Extrahieren der Rückseiten", backCount.error());

    // Back pages keep their page number in the back file for messages.
    std::vector<int64_t> backOrder(static_cast<size_t>(*backCount));
    for (size_t i = 0; i < backOrder.size(); ++i) backOrder[i] = static_cast<int64_t>(i);
    if (order == BackOrder::Reversed) std::reverse(backOrder.begin(), backOrder.end());

    if (target.conflictMode == "overwrite" && (sameFile(outputPath, frontPath) || sameFile(outputPath, backPath)))
        return fail("fehler beim finalen Merge: die Zieldatei ist eine der Eingabedateien");

    PdfAssembly merged = ZR_TRY(interleave(front, *frontCount, back, backOrder, turn));
    ZR_TRY_VOID(target.cancel.check());
    auto pending = merged.writePending(outputPath);
    if (!pending) return failWrapped("fehler beim finalen Merge", pending.error());
    return place(*pending, outputPath, target);
}

RunReport mergeDuplexReport(const std::string& frontPath, const std::string& backPath, const std::string& outputPath,
                            BackOrder order, BackTurn turn, const DuplexTarget& target) {
    RunReport report;
    report.requested = 1;
    DocumentOutcome doc;
    doc.part = 1;
    doc.source = frontPath;
    doc.path = outputPath;
    auto merged = writeDuplexMerge(frontPath, backPath, outputPath, order, turn, target);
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
        if (auto pages = rereadPageCount(*merged)) doc.pages = *pages;
    }
    report.documents.push_back(std::move(doc));
    return report;
}

}  // namespace zerlino
