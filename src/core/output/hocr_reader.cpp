/*
 * Parses an hOCR string with pugixml into text-layer pages. readHocr gathers the elements classed
 * "ocr_page", then the "ocrx_word" elements inside each page. Each word takes its box from the
 * bbox in its title attribute and its text from all the character data nested inside it. Words
 * that lack a box or text are dropped, and a page without a bbox keeps an empty box.
 */
#include "core/output/hocr_reader.h"

#include <cstdio>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace zerlino {

namespace {

// Matches whole whitespace-separated tokens only: "ocrx_word x" matches "ocrx_word", but
// "ocrx_words" does not. Repeated spaces give empty tokens, which never equal a non-empty class.
bool hasClass(const pugi::xml_node& node, std::string_view cls) {
    std::string_view classes = node.attribute("class").value();
    size_t pos = 0;
    while (pos < classes.size()) {
        size_t end = classes.find_first_of(" \t\r\n", pos);
        if (end == std::string_view::npos) end = classes.size();
        if (classes.substr(pos, end - pos) == cls) return true;
        pos = end + 1;
    }
    return false;
}

// The "bbox x0 y0 x1 y1" property of a title attribute.
std::optional<TextBox> titleBox(const pugi::xml_node& node) {
    std::string_view title = node.attribute("title").value();
    size_t at = 0;
    while (at < title.size()) {
        size_t end = title.find(';', at);
        if (end == std::string_view::npos) end = title.size();
        std::string prop(title.substr(at, end - at));
        size_t start = prop.find_first_not_of(" \t\r\n");
        // Only the first property that starts with "bbox " counts, leading whitespace allowed:
        // "image p.png; bbox 0 0 10 20" gives 0,0,10,20. If fewer than four numbers parse, there
        // is no box, even if a later bbox property follows.
        if (start != std::string::npos && prop.compare(start, 5, "bbox ") == 0) {
            TextBox r;
            if (std::sscanf(prop.c_str() + start + 5, "%lf %lf %lf %lf", &r.x0, &r.y0, &r.x1, &r.y1) == 4) return r;
            return std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

void textOf(const pugi::xml_node& node, std::string& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
        else if (child.type() == pugi::node_element) textOf(child, out);
    }
}

// Stops descending at a match, so a same-class element nested inside a matched one is not
// collected separately.
void collect(const pugi::xml_node& node, std::string_view cls, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (hasClass(child, cls)) out.push_back(child);
        else collect(child, cls, out);
    }
}

}  // namespace

Result<std::vector<TextLayerPage>> readHocr(std::string_view hocr) {
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(hocr.data(), hocr.size(), pugi::parse_default, pugi::encoding_utf8);
    // A malformed document fails as a whole with pugixml's description, rather than giving partial
    // pages.
    if (!parsed) return fail(std::string("hOCR nicht lesbar: ") + parsed.description());
    std::vector<pugi::xml_node> hocrPages;
    collect(doc, "ocr_page", hocrPages);
    std::vector<TextLayerPage> pages;
    pages.reserve(hocrPages.size());
    for (const pugi::xml_node& hocrPage : hocrPages) {
        TextLayerPage& page = pages.emplace_back();
        page.box = titleBox(hocrPage);
        std::vector<pugi::xml_node> words;
        collect(hocrPage, "ocrx_word", words);
        for (const pugi::xml_node& word : words) {
            auto box = titleBox(word);
            std::string text;
            textOf(word, text);
            if (!box || text.empty()) continue;
            page.words.push_back({std::move(text), *box});
        }
    }
    return pages;
}

}  // namespace zerlino
