#pragma once
// The text layer (text_layer.h) on qpdf's objects, for the code of
// src/core/pdf. These throw qpdf's exceptions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/text_layer.h"
#include "core/util/error.h"

class QPDF;
class QPDFObjectHandle;

namespace zerlino {

// Lays the words of `pages` over the pages of `pdf` as invisible Helvetica
// text (WinAnsi; a word Latin-1 cannot hold is written as its UTF-8 bytes),
// each page's words in a visible optional-content group of their own. A
// layer page's box stands for the page as it is shown (crop box, turned by
// the page's /Rotate): word boxes are scaled from it onto the page, each
// word's font size chosen so that the word spans its box's width. The page's
// own content and size are left as they were. Errors: more layer pages than
// PDF pages, a layer page without a size.
Result<> addTextLayer(QPDF& pdf, const std::vector<TextLayerPage>& pages, const TextLayerSettings& settings = {});

// Removes from the page the text layer that an earlier run laid on it (its
// content stream, the "q" stream put in front of the page's content for it,
// and the resources it used). True when there was one.
bool removeOwnTextLayer(QPDFObjectHandle page, const std::string& layerName);

// Drops our page groups from the document's optional-content lists.
void removeOwnTextGroups(QPDF& pdf, const std::string& layerName);

// True when the page shows text of its own, visible or not, in its content
// or a form it draws. Content that does not parse shows none.
bool pageShowsText(QPDFObjectHandle page);

// The page's own scan, or none when the page draws anything else.
std::optional<OwnScan> pageOwnScan(QPDFObjectHandle page);

}  // namespace zerlino
