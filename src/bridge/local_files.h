#pragma once
// Folder listings for the page's own file chooser (used when no native
// dialog exists): sub-folders and the files matching the dialog's filters.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/error.h"

namespace zerlino {

struct FolderListing {
    struct Entry {
        std::string name;
        bool folder = false;
    };
    std::string path;    // absolute, normalised
    std::string parent;  // empty at the root
    std::vector<Entry> entries;  // folders first, then files, each by name
};

// Lists `folder` (empty: the home folder). Hidden entries are left out;
// files only when one of `patterns` ("*.pdf", case-insensitive) matches,
// no files at all when `patterns` is empty.
Result<FolderListing> listFolder(const std::string& folder, const std::vector<std::string>& patterns);

nlohmann::json toJson(const FolderListing& listing);

}  // namespace zerlino
