#pragma once
// Sheets to print for the separator kinds that are not our QR sheet: a Kodak
// patch sheet (Patch T or Patch 2) as production scanners read it, and a
// page of archive-number labels (Code 39 or Code 128) to stick on the first
// page of each document. Drawn as vector graphics on A4 or Letter and
// written as a PDF; printed at actual size, the bars have their nominal
// widths.
//
// What the sheets show is what the detectors read: the patch bars come from
// the patch reader's own table of codes, and a label's text is the text the
// barcode reader gives back.

#include <cstdint>
#include <string>

#include "core/util/error.h"

namespace zerlino {

enum class PrintPaper { A4, Letter };

// A patch sheet: the code's four bars (0.08 in narrow, 0.20 in wide, 0.08 in
// apart, 0.80 in across, 2.5 in long) twice along the top edge, as a feeder
// reads them, and the same again along the bottom edge turned round, so the
// sheet reads as its code whichever edge goes in first; in the middle the
// code's name and a Code 39 of it ("PATCHT", "PATCH2").
enum class PatchSheet { PatchT, Patch2 };

enum class LabelCode { Code39, Code128 };

struct LabelSheetOptions {
    std::string prefix = "ASN";  // text before the running number
    int64_t first = 1;           // the first running number
    int digits = 5;              // the number padded with zeros to this width
    int64_t pages = 1;           // pages of labels (1 to 50), numbers running on
    LabelCode code = LabelCode::Code39;
};

// Labels on a page: 3 columns by 8 rows on A4 (70 x 37 mm), 3 by 10 on
// Letter (2.63 x 1 in).
int labelsPerPage(PrintPaper paper);

// The text of label `index` (0-based) of a run: prefix and padded number
// ("ASN00001").
std::string labelText(const LabelSheetOptions& options, int64_t index);

// Writes the sheet to `path` (through a new file and a rename). Errors: the
// write's; for labels, options outside their range or a text the code
// cannot hold (InvalidInput).
Result<> writePatchSheet(const std::string& path, PatchSheet sheet, PrintPaper paper);
Result<> writeLabelSheets(const std::string& path, const LabelSheetOptions& options, PrintPaper paper);

}  // namespace zerlino
