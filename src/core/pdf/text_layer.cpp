/*
 * Lays an invisible, searchable text layer of recognised words (hOCR pages) over PDF pages in
 * qpdf, and can take one laid earlier away again. For each page, addTextLayer maps word boxes onto
 * the page's visible box and /Rotate and sizes Helvetica so each word fills its box width. It
 * wraps the page's own content in q … Q and appends a stream in text render mode 3, inside an
 * optional content group named after the layer. removeOwnTextLayer and removeOwnTextGroups find
 * that layer again by group name and stream prefix. pageShowsText detects text the page already
 * has, and pageOwnScan recognises a page that is just one full-page image.
 */
#include "core/pdf/text_layer.h"

#include "core/pdf/internal/qpdf_text_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/pdf/content_syntax.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/internal/turn_image.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// ---- page geometry ------------------------------------------------------------

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

std::optional<Rect> boxOf(QPDFObjectHandle box) {
    if (!box.isRectangle()) return std::nullopt;
    auto r = box.getArrayAsRectangle();
    // Corners given in reverse order are swapped, so x0 < x1 and y0 < y1 always hold for a box
    // returned here.
    Rect out{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
    // Boxes with no area are rejected, which makes visibleBox fall back from the crop box to the
    // media box.
    if (out.width() <= 0 || out.height() <= 0) return std::nullopt;
    return out;
}

// The part of the page that is shown: the crop box, else the media box.
std::optional<Rect> visibleBox(QPDFPageObjectHelper& page) {
    if (auto crop = boxOf(page.getAttribute("/CropBox", false))) return crop;
    return boxOf(page.getAttribute("/MediaBox", false));
}

// The page's turn for display: 0, 90, 180 or 270 (anything else shows as 0).
int pageTurn(QPDFPageObjectHelper& page) {
    QPDFObjectHandle r = page.getAttribute("/Rotate", false);
    if (!r.isInteger()) return 0;
    // Normalises into 0..359: −90 gives 270 and 450 gives 90. A value like 45 is not a quarter
    // turn and counts as 0.
    int64_t angle = ((r.getIntValue() % 360) + 360) % 360;
    return angle % 90 == 0 ? static_cast<int>(angle) : 0;
}

// Maps points of the page as shown (origin top left, y down, in points) to
// the page's own coordinates, and gives the directions of a line of text
// running left to right in the shown page.
struct ShownPage {
    Rect box;
    int turn = 0;

    // A quarter turn swaps the shown width and height.
    double shownWidth() const { return turn % 180 == 0 ? box.width() : box.height(); }
    double shownHeight() const { return turn % 180 == 0 ? box.height() : box.width(); }

    // dx, dy are measured from the top left of the shown page. Example: with turn 0 and box
    // 0,0,612,792, the point (10, 20) maps to (10, 772). With turn 90 the shown top left is the
    // box's lower-left corner.
    std::pair<double, double> toPage(double dx, double dy) const {
        switch (turn) {
            case 90: return {box.x0 + dy, box.y0 + dx};
            case 180: return {box.x1 - dx, box.y0 + dy};
            case 270: return {box.x1 - dy, box.y1 - dx};
            default: return {box.x0 + dx, box.y1 - dy};
        }
    }
    // a b c d of a text matrix: the text's x axis and its up direction.
    std::array<int, 4> textAxes() const {
        // Example: turn 90 gives a=0, b=1, so the text's x axis runs up the page's y axis and
        // reads left to right once the page is shown turned.
        switch (turn) {
            case 90: return {0, 1, -1, 0};
            case 180: return {-1, 0, 0, -1};
            case 270: return {0, -1, 1, 0};
            default: return {1, 0, 0, 1};
        }
    }
};

// ---- words in WinAnsi Helvetica ---------------------------------------------------

// Advance widths (1/1000 em) of Helvetica for WinAnsi codes 32..255; 0 where
// the code has no glyph.
constexpr std::array<uint16_t, 224> kHelveticaWidths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   // 32..
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 48..
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64..
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // 80..
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // 96..
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 0,     // 112..
    556, 0, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 0, 611, 0,      // 128..
    0, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 0, 500, 667,     // 144..
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,   // 160..
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,   // 176..
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,  // 192..
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,   // 208..
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,   // 224..
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,   // 240..
};

// The word in WinAnsi bytes; a word with any character WinAnsi lacks (or
// that is not valid UTF-8) stays as it came.
std::string toWinAnsi(std::string_view utf8) {
    // The first character that is invalid, or that has no WinAnsi code, stops the conversion, and
    // the original UTF-8 is returned unchanged.
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        size_t len = decodeUtf8(utf8, pos, cp);
        unsigned char code = len ? winAnsiCode(cp) : 0;
        if (code == 0) return std::string(utf8);
        out += static_cast<char>(code);
        pos += len;
    }
    return out;
}

// Width of the bytes in Helvetica at 1 point.
double helveticaWidth(std::string_view bytes) {
    double units = 0;
    // Bytes below 32 add no width.
    for (unsigned char c : bytes)
        if (c >= 32) units += kHelveticaWidths[c - 32];
    // The widths are in thousandths of an em, so the sum is divided by 1000 to give points at a
    // font size of 1.
    return units / 1000.0;
}

// ---- the layer ----------------------------------------------------------------------

// A resource name not yet used in `dict`: base, base1, base2, ...
std::string freeKey(QPDFObjectHandle dict, const std::string& base) {
    // Example: if /FOCR and /FOCR1 are taken, the result is /FOCR2. A dictionary that is missing
    // counts as empty.
    if (!dict.isDictionary() || !dict.hasKey(base)) return base;
    for (int i = 1;; ++i)
        if (!dict.hasKey(base + std::to_string(i))) return base + std::to_string(i);
}

QPDFObjectHandle subDictionary(QPDFObjectHandle parent, const std::string& key) {
    QPDFObjectHandle d = parent.getKey(key);
    // A missing or non-dictionary value is replaced by a new empty dictionary stored in the
    // parent, so edits made through the returned handle land in the document.
    if (!d.isDictionary()) {
        d = QPDFObjectHandle::newDictionary();
        parent.replaceKey(key, d);
    }
    return d;
}

QPDFObjectHandle arrayIn(QPDFObjectHandle dict, const std::string& key) {
    QPDFObjectHandle a = dict.getKey(key);
    // Same rule as subDictionary: a missing or non-array value becomes a new empty array stored
    // under `key`.
    if (!a.isArray()) {
        a = QPDFObjectHandle::newArray();
        dict.replaceKey(key, a);
    }
    return a;
}

// A Flate-compressed content stream (written files keep streams as they are).
QPDFObjectHandle compressedStream(QPDF& pdf, const std::string& data) {
    Pl_Buffer buffer("text layer");
    Pl_Flate deflate("text layer deflate", &buffer, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // finish() flushes the deflater. Without it the buffer would lack the end of the compressed
    // data.
    deflate.finish();
    auto bytes = buffer.getBufferSharedPointer();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    // The data is already compressed, so it is stored as raw bytes with /FlateDecode and no decode
    // parameters.
    stream.replaceStreamData(
        std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()),
        QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

Result<> layPage(QPDF& pdf, QPDFPageObjectHelper page, const TextLayerPage& layerPage, int pageNumber,
                 QPDFObjectHandle font, const TextLayerSettings& settings) {
    const auto& pageBox = layerPage.box;
    // The hOCR page size is needed to scale word boxes. A missing or empty size fails the page
    // instead of dividing by zero.
    if (!pageBox || pageBox->width() <= 0 || pageBox->height() <= 0)
        return fail("hOCR-Seite " + num(pageNumber) + " hat keine Größe");
    auto box = visibleBox(page);
    if (!box) return fail("Seite " + num(pageNumber) + " hat keine gültige Seitengröße");
    ShownPage shown{*box, pageTurn(page)};
    // sx and sy scale hOCR units to points of the shown page. Example: hOCR 2480 wide on a
    // 595-point page gives sx ≈ 0.24.
    const double sx = shown.shownWidth() / pageBox->width();
    const double sy = shown.shownHeight() / pageBox->height();
    const auto axes = shown.textAxes();

    // Each page gets its own group, made indirect so the catalog lists and the page's /Properties
    // refer to the same object.
    QPDFObjectHandle ocg = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    ocg.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
    ocg.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(settings.layerName + " (Page " + num(pageNumber) + ")"));
    QPDFObjectHandle catalog = pdf.getRoot();
    QPDFObjectHandle properties = subDictionary(catalog, "/OCProperties");
    arrayIn(properties, "/OCGs").appendItem(ocg);
    QPDFObjectHandle defaults = subDictionary(properties, "/D");
    // Listing the group in /ON makes it visible by default, and in /Order it appears in viewers'
    // layer lists.
    arrayIn(defaults, "/ON").appendItem(ocg);
    arrayIn(defaults, "/Order").appendItem(ocg);

    // /Resources is read from the page itself. addTextLayer has already pushed inherited
    // attributes down to each page.
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle fonts = subDictionary(resources, "/Font");
    QPDFObjectHandle props = subDictionary(resources, "/Properties");
    // Free keys keep the font and group from replacing resources the page already uses under these
    // names.
    const std::string fontKey = freeKey(fonts, "/FOCR");
    const std::string ocgKey = freeKey(props, "/OCR");
    fonts.replaceKey(fontKey, font);
    props.replaceKey(ocgKey, ocg);

    // The leading Q closes the q stream that is put in front of the page's content. This exact
    // prefix is what removeOwnLayer looks for. 3 Tr makes the text invisible.
    std::string content = "Q\n/OC " + ocgKey + " BDC\nBT\n3 Tr\n";
    double currentSize = -1;
    for (const TextLayerWord& word : layerPage.words) {
        const TextBox& wbox = word.box;
        std::string bytes = toWinAnsi(word.text);
        const double boxWidth = (wbox.x1 - wbox.x0) * sx;
        const double unitWidth = helveticaWidth(bytes);
        // The size makes the word's Helvetica width equal its box width. Example: a 50-point box
        // and a width of 2.5 at size 1 give 20 points. A zero-width word or box falls back to
        // baseFontSize.
        double size = unitWidth > 0 && boxWidth > 0 ? boxWidth / unitWidth : settings.baseFontSize;
        if (!std::isfinite(size) || size <= 0) size = settings.baseFontSize;
        // wbox.y0 is the top of the box in shown coordinates. The baseline lies baselineRatio·size
        // below it before the point is mapped onto the page.
        auto [x, y] = shown.toPage(wbox.x0 * sx, wbox.y0 * sy + settings.baselineRatio * size);
        // Tf is written only when the size changes from the previous word.
        if (size != currentSize) {
            content += fontKey + " " + pdfNumber(size, 3) + " Tf\n";
            currentSize = size;
        }
        // Tm sets the whole text matrix for each word, so every word is placed absolutely and no
        // error adds up from word to word.
        content += std::to_string(axes[0]) + " " + std::to_string(axes[1]) + " " + std::to_string(axes[2]) + " " +
                   std::to_string(axes[3]) + " " + pdfNumber(x, 3) + " " + pdfNumber(y, 3) + " Tm " +
                   pdfLiteralString(bytes) + " Tj\n";
    }
    content += "ET\nEMC\n";
    // The page's own content runs inside q ... Q, so whatever state it leaves
    // behind cannot move the words.
    page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
    page.addPageContents(compressedStream(pdf, content), false);
    return {};
}

// ---- an earlier layer of ours, and text the page has already ---------------------------

bool isOurGroup(QPDFObjectHandle ocg, const std::string& layerName) {
    if (!ocg.isDictionary() || !ocg.getKey("/Type").isNameAndEquals("/OCG")) return false;
    QPDFObjectHandle name = ocg.getKey("/Name");
    // Matches the names layPage writes, "<layerName> (Page N)", whatever the page number.
    return name.isString() && name.getUTF8Value().starts_with(layerName + " (Page ");
}

// Removes from `page` the text layer that an earlier run laid on it: the
// content stream that opens our marked content, the "q" stream put in front
// of the page's own content for it, and the resources it used. True when
// there was one.
bool removeOwnLayer(QPDFPageObjectHelper& page, const std::string& layerName) {
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
    if (!resources.isDictionary()) return false;
    QPDFObjectHandle props = resources.getKey("/Properties");
    if (!props.isDictionary()) return false;
    std::set<std::string> ourKeys;
    // The keys collected are those in the page's /Properties whose group is one of ours. Their
    // names are what the stream prefix is checked against.
    for (const std::string& key : props.getKeys())
        if (isOurGroup(props.getKey(key), layerName)) ourKeys.insert(key);
    if (ourKeys.empty()) return false;

    std::vector<QPDFObjectHandle> contents = page.getPageContents();
    std::vector<QPDFObjectHandle> kept;
    size_t removed = 0;
    for (QPDFObjectHandle& stream : contents) {
        bool ours = false;
        try {
            // A stream whose data cannot be read is kept, as if it were not ours.
            auto data = stream.getStreamData(qpdf_dl_generalized);
            std::string_view text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            for (const std::string& key : ourKeys)
                ours = ours || text.starts_with("Q\n/OC " + key + " BDC\n");
        } catch (const std::exception&) {
        }
        if (ours) ++removed;
        else kept.push_back(stream);
    }
    // Returning here leaves the page completely unchanged, even though matching groups were found
    // in /Properties.
    if (removed == 0) return false;
    // Each layer put one "q" stream in front of the page's content.
    size_t leading = 0;
    // Only leading streams that are exactly "q\n" are dropped, and at most one per removed layer
    // stream. Example: two earlier runs leave two "q" streams in front and two layer streams at
    // the end.
    while (leading < removed && leading < kept.size()) {
        bool isQ = false;
        try {
            auto data = kept[leading].getStreamData(qpdf_dl_generalized);
            isQ = std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) == "q\n";
        } catch (const std::exception&) {
        }
        if (!isQ) break;
        ++leading;
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(leading));
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle& stream : kept) array.appendItem(stream);
    // /Contents is rewritten as an array even when a single stream is left.
    page.getObjectHandle().replaceKey("/Contents", array);
    for (const std::string& key : ourKeys) props.removeKey(key);
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
        for (const std::string& key : fonts.getKeys())
            if (key.starts_with("/FOCR")) fonts.removeKey(key);
    return true;
}

// Drops our page groups from the document's optional-content lists.
void removeOwnGroups(QPDF& pdf, const std::string& layerName) {
    QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
    if (!properties.isDictionary()) return;
    auto prune = [&](QPDFObjectHandle array) {
        if (!array.isArray()) return;
        // Walks backwards so that erasing an item does not shift items that are still to be
        // checked. /OFF is pruned too, although layPage only adds to /ON.
        for (int i = array.getArrayNItems() - 1; i >= 0; --i)
            if (isOurGroup(array.getArrayItem(i), layerName)) array.eraseItem(i);
    };
    prune(properties.getKey("/OCGs"));
    QPDFObjectHandle defaults = properties.getKey("/D");
    if (defaults.isDictionary()) {
        prune(defaults.getKey("/ON"));
        prune(defaults.getKey("/OFF"));
        prune(defaults.getKey("/Order"));
    }
}

// Finds text shown by a content stream: any text-showing operator with a
// non-empty string, visible or not (another program's text layer counts).
class TextFinder : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
        // Once text is found, every further object is ignored.
        if (found) return;
        if (!obj.isOperator()) {
            operands_.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        // For ' and " the string is the last operand, so checking back() covers all three
        // operators.
        if (op == "Tj" || op == "'" || op == "\"") {
            if (!operands_.empty() && operands_.back().isString() && !operands_.back().getStringValue().empty())
                found = true;
        } else if (op == "TJ" && !operands_.empty() && operands_.back().isArray()) {
            for (auto& item : operands_.back().getArrayAsVector())
                if (item.isString() && !item.getStringValue().empty()) found = true;
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            // Form names are only collected here. formShowsText looks into them after the parse.
            forms.push_back(operands_[0].getName());
        }
        operands_.clear();
    }
    void handleEOF() override {}

    bool found = false;
    std::vector<std::string> forms;  // form XObjects the content draws

private:
    std::vector<QPDFObjectHandle> operands_;
};

bool formShowsText(QPDFObjectHandle resources, const std::string& name, std::set<QPDFObjGen>& seen, int depth) {
    // The depth limit of 8 and the `seen` set stop nested or cyclic forms from recursing without
    // end.
    if (depth > 8 || !resources.isDictionary()) return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    QPDFObjectHandle x = xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle();
    if (!x.isStream() || !x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) return false;
    if (!seen.insert(x.getObjGen()).second) return false;
    TextFinder finder;
    QPDFObjectHandle::parseContentStream(x, &finder);
    if (finder.found) return true;
    QPDFObjectHandle inner = x.getDict().getKey("/Resources");
    for (const std::string& form : finder.forms)
        if (formShowsText(inner.isDictionary() ? inner : resources, form, seen, depth + 1)) return true;
    return false;
}

// True when the page shows text of its own (after our layer was removed).
bool pageShowsText(QPDFPageObjectHelper& page) {
    try {
        TextFinder finder;
        page.parseContents(&finder);
        if (finder.found) return true;
        std::set<QPDFObjGen> seen;
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        for (const std::string& form : finder.forms)
            if (formShowsText(resources, form, seen, 0)) return true;
    } catch (const std::exception&) {
        // Content that does not parse shows no text we could find.
    }
    return false;
}

// ---- the page image for recognition ---------------------------------------------------------

// What a page's content draws, as far as the choice of the OCR image needs it.
class PageDrawing : public QPDFObjectHandle::ParserCallbacks {
public:
    // Follows the CTM through q, Q and cm, along with the text render mode, and records each image
    // XObject drawn together with its CTM. Anything else that paints something visible sets
    // other_.
    explicit PageDrawing(QPDFObjectHandle resources) : resources_(std::move(resources)) {}

    // The one image the page draws when it draws nothing else (visible).
    std::optional<std::pair<QPDFObjectHandle, std::array<double, 6>>> soleImage() const {
        // An answer is given only when exactly one image was drawn and nothing else visible.
        if (other_ || images_.size() != 1) return std::nullopt;
        return images_.front();
    }

    void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
        // Inline images count as other drawing, so a page made only of inline images never yields
        // a scan.
        if (obj.isInlineImage()) {
            other_ = true;
            return;
        }
        if (!obj.isOperator()) {
            operands_.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "q") {
            stack_.push_back(state_);
        } else if (op == "Q") {
            // An unbalanced Q is ignored instead of emptying the state.
            if (!stack_.empty()) {
                state_ = stack_.back();
                stack_.pop_back();
            }
        } else if (op == "cm" && operands_.size() == 6) {
            std::array<double, 6> m{};
            bool numeric = true;
            // A cm with any non-numeric operand leaves the CTM unchanged.
            for (size_t i = 0; i < 6; ++i) {
                numeric = numeric && operands_[i].isNumber();
                if (numeric) m[i] = operands_[i].getNumericValue();
            }
            // The new CTM is the cm matrix times the current CTM, the order PDF concatenates them
            // in.
            if (numeric) state_.ctm = multiply(m, state_.ctm);
        } else if (op == "Tr" && operands_.size() == 1 && operands_[0].isInteger()) {
            state_.textMode = operands_[0].getIntValueAsInt();
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            // Invisible text (mode 3), such as another program's OCR layer, does not count as
            // drawing.
            if (state_.textMode != 3) other_ = true;
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle();
            QPDFObjectHandle x = xobjects.isDictionary() ? xobjects.getKey(operands_[0].getName()) : QPDFObjectHandle();
            // Image masks are painted in the fill colour, so they count as other drawing, not as a
            // scan image.
            if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Image") &&
                !(x.getDict().getKey("/ImageMask").isBool() && x.getDict().getKey("/ImageMask").getBoolValue()))
                images_.emplace_back(x, state_.ctm);
            else
                other_ = true;
        } else if (op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" || op == "b*" ||
                   op == "S" || op == "s" || op == "sh" || op == "EI") {
            other_ = true;
        }
        operands_.clear();
    }
    void handleEOF() override {}

private:
    static std::array<double, 6> multiply(const std::array<double, 6>& a, const std::array<double, 6>& b) {
        // Product of affine matrices stored as a b c d e f (row-vector form): a is applied first,
        // then b.
        return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    }
    struct State {
        std::array<double, 6> ctm{1, 0, 0, 1, 0, 0};
        int textMode = 0;
    };
    QPDFObjectHandle resources_;
    State state_;
    std::vector<State> stack_;
    std::vector<QPDFObjectHandle> operands_;
    std::vector<std::pair<QPDFObjectHandle, std::array<double, 6>>> images_;
    bool other_ = false;
};

std::optional<OwnScan> ownScan(QPDFPageObjectHelper& page) {
    auto box = visibleBox(page);
    if (!box) return std::nullopt;
    PageDrawing drawing(page.getAttribute("/Resources", false));
    page.parseContents(&drawing);
    auto sole = drawing.soleImage();
    if (!sole) return std::nullopt;
    const auto& [stream, m] = *sole;
    // Only an upright, unflipped placement qualifies: no rotation or skew, with positive scales.
    if (std::abs(m[1]) > 1e-6 || std::abs(m[2]) > 1e-6 || m[0] <= 0 || m[3] <= 0) return std::nullopt;
    // Each edge may miss the visible box by 1% of its size, but by at least 2 points. Example: A4
    // at 595×842 allows 5.95 and 8.42 points.
    const double tolX = std::max(2.0, box->width() * 0.01), tolY = std::max(2.0, box->height() * 0.01);
    if (std::abs(m[4] - box->x0) > tolX || std::abs(m[4] + m[0] - box->x1) > tolX ||
        std::abs(m[5] - box->y0) > tolY || std::abs(m[5] + m[3] - box->y1) > tolY)
        return std::nullopt;
    auto img = readImageXObject(stream);
    if (!img || img->width() <= 0) return std::nullopt;
    // Pixels over inches of box width. Example: 2480 pixels over 595.28 points (8.27 in) gives 300
    // dpi.
    const double dpi = img->width() / (box->width() / 72.0);
    // The page's /Rotate is kept so that pixels() and grey() can turn the image the way the page
    // is shown.
    return OwnScan{std::move(*img), dpi, pageTurn(page)};
}

}  // namespace

Result<> addTextLayer(QPDF& pdf, const std::vector<TextLayerPage>& layerPages, const TextLayerSettings& settings) {
    try {
        QPDFPageDocumentHelper helper(pdf);
        // Inherited attributes such as /Resources are pushed onto every page first, so layPage can
        // read and edit them on the page itself.
        helper.pushInheritedAttributesToPage();
        std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
        const int64_t first = settings.firstPage - 1;
        // Example: firstPage 3 and 5 layer pages in a 6-page PDF give first 2 and 2+5 = 7 > 6. The
        // call fails with "nur 4", the pages the PDF has from page 3 on.
        if (first < 0 || first + static_cast<int64_t>(layerPages.size()) > static_cast<int64_t>(pages.size()))
            return fail("das hOCR-Dokument hat " + num(static_cast<int64_t>(layerPages.size())) +
                        " Seiten, das PDF ab Seite " + num(settings.firstPage) + " nur " +
                        num(static_cast<int64_t>(pages.size()) - std::max<int64_t>(first, 0)));
        // One indirect font object is shared by every page that gets a layer.
        QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        for (size_t k = 0; k < layerPages.size(); ++k) {
            const int pageNumber = static_cast<int>(first + static_cast<int64_t>(k) + 1);
            // Skipped pages still take up their hOCR page, so layer page k always goes with PDF
            // page first+k+1.
            if (settings.leaveAlone.count(pageNumber)) continue;
            ZR_TRY_VOID(layPage(pdf, pages[static_cast<size_t>(pageNumber - 1)], layerPages[k], pageNumber, font,
                                settings));
        }
    } catch (const std::exception& e) {
        // qpdf exceptions become errors here. Pages laid before the failure keep their layer in
        // the in-memory document.
        return fail(e.what());
    }
    return {};
}

bool removeOwnTextLayer(QPDFObjectHandle page, const std::string& layerName) {
    QPDFPageObjectHelper helper(page);
    return removeOwnLayer(helper, layerName);
}

void removeOwnTextGroups(QPDF& pdf, const std::string& layerName) { removeOwnGroups(pdf, layerName); }

bool pageShowsText(QPDFObjectHandle page) {
    QPDFPageObjectHelper helper(page);
    return pageShowsText(helper);
}

std::optional<OwnScan> pageOwnScan(QPDFObjectHandle page) {
    try {
        QPDFPageObjectHelper helper(page);
        return ownScan(helper);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<image::RgbaImage> OwnScan::pixels() const {
    try {
        // Above 450 dpi the image is decoded at half size. Example: a 600 dpi scan comes out at
        // 300 dpi.
        auto decoded = dpi > 450 ? image.decodeReduced(2) : image.decode();
        if (!decoded || decoded->empty()) return std::nullopt;
        // The decoded image is turned by the page's /Rotate so it appears as the page is shown.
        return turnClockwise<4>(std::move(*decoded), turn);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<image::GreyImage> OwnScan::grey() const {
    const int reduce = dpi > 450 ? 2 : 1;
    // A fax page halved by decode() would be averaged with another
    // rounding; only full-size fax pages are taken here.
    const bool noColour = image.isGreyJpeg() || (image.encoding() == PageImage::Encoding::CcittFax && reduce == 1);
    // Only grey JPEGs and full-size fax images give a grey plane here. For anything else callers
    // get nullopt and can use pixels() instead.
    if (!noColour) return std::nullopt;
    try {
        auto decoded = image.decodeGrey(reduce);
        if (!decoded || decoded->empty()) return std::nullopt;
        return turnClockwise<1>(std::move(*decoded), turn);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace zerlino
