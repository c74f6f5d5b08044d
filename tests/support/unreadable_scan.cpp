/*
 * Builds a four-page scanned PDF in which page 3 cannot be decoded, so the page-warning tests have
 * a batch to run on. paper() draws each page's background deterministically from its seed. The
 * pages are added to one PdfBuilder in order and written to the given path.
 */
#include "support/unreadable_scan.h"

#include <string>

#include "support/pdf_fixture.h"

namespace zerlino::testing {

namespace {

// Scanned paper: off-white with specks, a few dark lines of "writing".
fixture::Raster paper(int width, int height, unsigned seed) {
    fixture::Raster r = fixture::Raster::grey(width, height, 236);
    // One speck per 40 pixels: a 420 x 594 page gets 6237 specks.
    for (int i = 0; i < width * height / 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
        const int y = static_cast<int>((seed >> 4) % static_cast<unsigned>(height));
        r.fill(x, y, 1 + static_cast<int>(seed % 3), 1, static_cast<uint8_t>(90 + seed % 120));
    }
    // Six bars 30 pixels apart from y = 60 down, each 17 pixels shorter; on a 420-wide page the
    // first is 300 wide.
    for (int line = 0; line < 6; ++line) r.fill(40, 60 + 30 * line, width - 120 - 17 * line, 6, 60);
    return r;
}

}  // namespace

std::filesystem::path writeScanWithUnreadablePage(const std::filesystem::path& path) {
    fixture::PdfBuilder b;
    b.page().jpeg(fixture::encodeJpeg(paper(420, 594, 7), 70));
    fixture::Raster sheet = paper(420, 594, 11);
    sheet.drawQr("$DEZEDUDUDI$", 150, 240, 4);
    b.page().image(sheet);
    const std::string whole = fixture::encodeJpeg(paper(420, 594, 13), 70);
    // The page declares a 420 x 594 grey DCT image, but its stream holds only the first 40 bytes
    // of a real JPEG followed by 200 0xFF bytes, so decoding fails.
    b.page().rawImage(420, 594, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                      whole.substr(0, 40) + std::string(200, '\xff'));
    b.page().jpeg(fixture::encodeJpeg(paper(420, 594, 17), 70));
    return b.writeTo(path);
}

}  // namespace zerlino::testing
