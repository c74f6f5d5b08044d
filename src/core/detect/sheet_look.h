#pragma once
// Whether a scanned page can be a sheet that OCR would find the marker on.
//
// A marker sheet, printed by the program or typed by a user, carries a few
// lines of text (a headline, a short note, the marker line) and perhaps a
// code or a logo, with wide empty bands between them. A page of content (a
// letter, an invoice, a form, a table) has lines of text one below the
// other, set close, or many rows of a form. The test counts, in vertical
// strips about an inch wide, the bands of rows that hold ink across the
// strip, as tall as a line of text and mostly light; a strip with many such
// lines standing close below the line before, or with very many of them, is
// dense, and a page with several dense strips is a page of content.
//
// The test only ever answers "cannot be a marker sheet" for such a page;
// anything it cannot judge (no image, an image that does not decode, a page
// of few lines, lines that touch or run down a sideways page, pictures) may
// be one, and is read by OCR as before.

#include <cstdint>

#include "core/image/image.h"
#include "core/pdf/page_images.h"

namespace zerlino {

struct SheetLook {
    int strips = 0;       // strips across the page
    int denseStrips = 0;  // strips with many lines
    int mostLines = 0;    // close lines in the strip that has the most
};

// The look of a grey scan plane of `dpi` dots per inch (the plane as it is
// stored, not turned).
SheetLook lookOfSheet(const image::GreyImage& grey, int dpi);

// A page of content by its look: dense strips enough that the page is not a
// marker sheet.
bool isPageOfContent(const SheetLook& look);

// Whether the page's first image may show a marker sheet; looked at on the
// reduced grey plane the QR search looks at first (decoded once for both).
// True when there is no image or it does not decode.
bool mayBeMarkerSheet(PageImages& images);

}  // namespace zerlino
