#pragma once
// The names of the PDF files in a folder, sorted: what a run left there.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zerlino::testing {

inline std::vector<std::string> pdfNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pdf") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zerlino::testing
