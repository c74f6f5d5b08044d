#pragma once
// Folder listings for the page's own file chooser (used when no native
// dialog exists): sub-folders and the files matching the dialog's filters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/error.h"

namespace zerlino {

struct FolderListing {
    struct Entry {
        std::string name;
        bool folder = false;
        uintmax_t size = 0;    // bytes; files only
        int64_t modified = 0;  // seconds since 1970 (UTC); files only
    };
    std::string path;    // absolute, normalised
    std::string parent;  // empty at the root
    std::string home;    // the user's home folder, offered as a place
    std::vector<Entry> entries;  // folders first, then files, each by name
};

// Lists `folder` (empty: the home folder). Hidden entries are left out;
// files only when one of `patterns` ("*.pdf", case-insensitive) matches,
// no files at all when `patterns` is empty.
Result<FolderListing> listFolder(const std::string& folder, const std::vector<std::string>& patterns);

nlohmann::json toJson(const FolderListing& listing);

// A PDF opened for the editor's page renderer, read in pieces (range
// requests) instead of as a whole.
class ServedPdf {
public:
    ~ServedPdf();
    ServedPdf(const ServedPdf&) = delete;
    ServedPdf& operator=(const ServedPdf&) = delete;

    uint64_t size() const { return size_; }
    // Up to `length` bytes from `offset`; fewer only at the end of the file.
    Result<std::string> read(uint64_t offset, size_t length) const;

    // The pieces [begin, end) one after another, for a renderer that needs
    // many small pieces at once (every page object of a scan); each lies
    // within the file, and together they are at most `limit` bytes.
    struct Piece {
        uint64_t begin = 0;
        uint64_t end = 0;
    };
    Result<std::string> readPieces(const std::vector<Piece>& pieces, uint64_t limit) const;

    // Only an absolute path to a regular file that starts as a PDF (the
    // same checks as for every PDF the program reads from outside).
    static Result<std::shared_ptr<ServedPdf>> open(const std::string& path);

private:
    ServedPdf(int fd, uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
    int fd_;
    uint64_t size_;
    std::string path_;
};

// Creates the folder `name` in `parent` and answers its path. The name is one
// path element: no slash, not "." or "..", not empty; an existing entry of
// that name is refused.
Result<std::string> makeFolder(const std::string& parent, const std::string& name);

}  // namespace zerlino
