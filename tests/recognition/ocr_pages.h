#pragma once
// The OCR texts of rendered scans in ocr_pages/ (see make_ocr_pages.py there).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zerlino {

inline std::filesystem::path ocrPagesFolder() {
    return std::filesystem::path(ZERLINO_SOURCE_DIR) / "tests" / "recognition" / "ocr_pages";
}

// The text of ocr_pages/<name>.txt; a missing fixture is an empty text that
// the tests then fail on.
inline std::string ocrPageText(const std::string& name) {
    std::ifstream in(ocrPagesFolder() / (name + ".txt"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every fixture's name, sorted.
inline std::vector<std::string> ocrPageNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ocrPagesFolder()))
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zerlino
