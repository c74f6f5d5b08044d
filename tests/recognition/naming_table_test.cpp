// Smart names of realistic first pages (naming_pages/, see make_naming_pages.py
// there), each read two ways: as Tesseract read a stamped, noisy, turned scan
// of it (its TSV output with the word boxes) and as the native text of the
// typeset PDF. Every page carries the name a clerk would give it; the share
// named right must stay at 95 % or more for either reading, and two
// different documents may share a name only when it is a document type and
// its number (one invoice cited by a reminder is still that invoice).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/detect/page_ocr.h"
#include "core/output/heuristic.h"
#include "core/pdf/pdf_document.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;

fs::path namingPagesFolder() { return fs::path(ZERLINO_SOURCE_DIR) / "tests" / "recognition" / "naming_pages"; }

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

struct NamingCase {
    std::string page;
    std::string expected;
};

std::vector<NamingCase> namingCases() {
    std::ifstream in(namingPagesFolder() / "cases.tsv");
    std::vector<NamingCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = splitTabs(line);
        cases.push_back({fields.at(0), fields.size() > 1 ? fields[1] : std::string()});
    }
    return cases;
}

// Tesseract's TSV as our engine reports a page: the words line by line with
// their boxes, and the text with a line feed after each line and a blank
// line after each block, as the engine's text has it.
// With `share` below 1, only the words within the upper share of the page
// are kept, as smart names read a scan (the page height stays that of the
// whole page).
OcrResult ocrResultOfTsv(const fs::path& file, double share = 1.0) {
    std::ifstream in(file);
    OcrResult result;
    std::string line;
    std::getline(in, line);  // header
    std::tuple<int, int, int> current{-1, -1, -1};
    int block = -1;
    while (std::getline(in, line)) {
        auto f = splitTabs(line);
        if (f.size() < 12) continue;
        const int level = std::stoi(f[0]);
        if (level == 1) {
            result.Width = std::stoi(f[8]);
            result.Height = std::stoi(f[9]);
            continue;
        }
        if (level != 5 || f[11].find_first_not_of(' ') == std::string::npos) continue;
        if (std::stod(f[7]) + std::stod(f[9]) > share * result.Height) continue;
        std::tuple<int, int, int> id{std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
        if (id != current) {
            if (!result.Lines.empty()) result.Text += std::get<0>(id) != block ? "\n\n" : "\n";
            result.Lines.emplace_back();
            current = id;
            block = std::get<0>(id);
        } else {
            result.Text += " ";
        }
        result.Text += f[11];
        result.Lines.back().Words.push_back(OcrWord{f[11], std::stod(f[6]), std::stod(f[7]), std::stod(f[8]),
                                                    std::stod(f[9])});
    }
    if (!result.Text.empty()) result.Text += "\n";
    return result;
}

NamingPage nativePage(const fs::path& pdf) {
    PdfDocument doc(pdf.string());
    NamingPage page;
    auto text = doc.pageText(1);
    auto lines = doc.pageTextLines(1);
    EXPECT_TRUE(text.has_value()) << pdf;
    EXPECT_TRUE(lines.has_value()) << pdf;
    if (text) page.text = *text;
    if (lines) {
        for (const PageTextLine& l : *lines) page.lines.push_back(NamingLine{l.text, l.top, l.fontSize});
    }
    return page;
}

std::string nameOf(const NamingPage& page) { return cleanSmartName(smartRawName(page, "auto", "")); }

// The label of a name ("Rechnung" of "Rechnung_2024-0815").
std::string labelOf(const std::string& name) { return name.substr(0, name.find('_')); }

bool isDocumentTypeLabel(const std::string& label) {
    static const char* types[] = {"Rechnung", "Mahnung", "Gutschrift", "Quittung", "Beleg", "Lieferschein",
                                  "Bestellung", "Auftrag", "Angebot", "Retoure", "Vertrag"};
    for (const char* t : types)
        if (label == t) return true;
    return false;
}

void expectShareAndDistinctNames(const char* reading, const std::vector<NamingCase>& cases,
                                 const std::function<NamingPage(const std::string&)>& read) {
    size_t right = 0;
    std::map<std::string, std::string> pageOfName;
    for (const NamingCase& c : cases) {
        const std::string name = nameOf(read(c.page));
        if (name == c.expected) {
            ++right;
        } else {
            std::cout << reading << " " << c.page << ": named \"" << name << "\", a clerk names it \"" << c.expected
                      << "\"\n";
        }
        if (name.empty()) continue;
        auto [it, fresh] = pageOfName.emplace(name, c.page);
        if (!fresh) {
            EXPECT_TRUE(isDocumentTypeLabel(labelOf(name)))
                << reading << ": " << it->second << " and " << c.page << " are both named " << name;
        }
    }
    const double share = 100.0 * static_cast<double>(right) / static_cast<double>(cases.size());
    std::cout << reading << ": " << right << " of " << cases.size() << " pages named right (" << share << " %)\n";
    EXPECT_GE(share, 95.0) << reading;
}

TEST(NamingTable, HasEnoughRealisticPages) {
    const auto cases = namingCases();
    EXPECT_GE(cases.size(), 40u);
    for (const NamingCase& c : cases) {
        EXPECT_TRUE(fs::exists(namingPagesFolder() / (c.page + ".tsv"))) << c.page;
        EXPECT_TRUE(fs::exists(namingPagesFolder() / (c.page + ".pdf"))) << c.page;
    }
}

TEST(NamingTable, ScannedPagesReadByOcr) {
    expectShareAndDistinctNames("OCR", namingCases(), [](const std::string& page) {
        return namingPageOfOcr(ocrResultOfTsv(namingPagesFolder() / (page + ".tsv")));
    });
}

// Smart names read only the upper part of a scanned first page: that part
// must name the pages as well as the whole page does.
TEST(NamingTable, UpperPartOfScannedPages) {
    expectShareAndDistinctNames("OCR upper part", namingCases(), [](const std::string& page) {
        return namingPageOfOcr(ocrResultOfTsv(namingPagesFolder() / (page + ".tsv"), kNamingPageShare));
    });
}

TEST(NamingTable, NativeTextOfTheSamePages) {
    expectShareAndDistinctNames("native text", namingCases(),
                                [](const std::string& page) { return nativePage(namingPagesFolder() / (page + ".pdf")); });
}

// The text alone (no sizes, no places), as an engine without word boxes
// gives it: the document type still wins over the customer number.
TEST(NamingTable, PlainOcrTextWithoutLayout) {
    expectShareAndDistinctNames("OCR text only", namingCases(), [](const std::string& page) {
        return NamingPage{ocrResultOfTsv(namingPagesFolder() / (page + ".tsv")).Text, {}};
    });
}

}  // namespace
}  // namespace zerlino
