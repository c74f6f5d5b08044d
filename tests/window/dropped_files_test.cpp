// The window's reading of a drag's URI list (the part of a drop onto the
// window that does not need a display).
#include <gtest/gtest.h>

#ifdef ZERLINO_HAS_WINDOW

#include "window/dropped_files.h"

namespace zerlino {
namespace {

TEST(DroppedFiles, FileUrisBecomeLocalPathsAndEverythingElseIsRefused) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/anna/Scans/Stapel.pdf", "/home/anna/Scans/Stapel.pdf"},
        {"file:///home/anna/B%C3%BCro%20Ablage/Rechnung%20Nr.%2017%2B18.pdf", "/home/anna/Büro Ablage/Rechnung Nr. 17+18.pdf"},
        {"file://localhost/srv/eingang", "/srv/eingang"},
        {"file:///tmp/100%25%20fertig", "/tmp/100% fertig"},
        {"file://fileserver/scans/a.pdf", std::nullopt},   // another machine
        {"https://example.org/a.pdf", std::nullopt},
        {"smb://nas/scans/a.pdf", std::nullopt},
        {"file:///tmp/a%00b.pdf", std::nullopt},           // NUL inside a path
        {"file:///tmp/a%2Fb.pdf", std::nullopt},           // escaped slash
        {"/home/anna/Stapel.pdf", std::nullopt},           // a path, not a URI
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(localPathFromUri(c.uri), c.path) << c.uri;
}

TEST(DroppedFiles, UriListKeepsOrderSkipsCommentsAndCountsRefused) {
    const std::string list =
        "# from the file manager\r\n"
        "file:///scan/Eingang/SCAN%200001.PDF\r\n"
        "http://example.org/x.pdf\r\n"
        "file:///scan/Eingang\r\n"
        "file://nas/scan/y.pdf\n";
    const DroppedPaths dropped = localPathsFromUriList(list);
    EXPECT_EQ(dropped.paths, (std::vector<std::string>{"/scan/Eingang/SCAN 0001.PDF", "/scan/Eingang"}));
    EXPECT_EQ(dropped.refused, 2);

    EXPECT_TRUE(localPathsFromUriList("").paths.empty());
}

}  // namespace
}  // namespace zerlino

#endif
