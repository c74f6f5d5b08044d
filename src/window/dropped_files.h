#pragma once
// Files dragged onto the window: the web view hands the page File objects
// without a place on disk, so the window reads the drag's URI list itself
// and passes the local paths on to the page.

#include <optional>
#include <string>
#include <vector>

namespace zerlino {

// The local path of a file:// URI, percent-decoding undone ("file:///scan/
// B%C3%BCro.pdf" is "/scan/Büro.pdf"). Other schemes, URIs naming another
// host, and URIs that decode to a NUL or to an escaped slash are refused.
std::optional<std::string> localPathFromUri(const std::string& uri);

struct DroppedPaths {
    std::vector<std::string> paths;  // in the order of the list
    int refused = 0;                 // entries that are no local file
};

// The entries of a text/uri-list (one URI a line, CR LF or LF, "#" lines
// are comments).
DroppedPaths localPathsFromUriList(const std::string& uriList);

}  // namespace zerlino
