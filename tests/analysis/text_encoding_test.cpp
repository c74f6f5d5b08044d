// The text reader hands out UTF-16; the page text is UTF-8, converted by our
// own loop. It must give the bytes the reader's own to_utf8 gives.
#include <gtest/gtest.h>

#include <poppler/cpp/poppler-global.h>

#include <string>
#include <vector>

#include "core/util/utf8.h"

namespace zerlino {
namespace {

TEST(TextEncoding, Utf16ToUtf8AsTheTextReaderDoes) {
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"ascii", {'S', 'e', 'i', 't', 'e', ' ', '1'}, "Seite 1"},
        {"two-byte letters", {'G', 0xF6, 0xDF, 'e'}, "G\xC3\xB6\xC3\x9F" "e"},
        {"three-byte signs", {0x20AC, ' ', 0x2013, 0x2026}, "\xE2\x82\xAC \xE2\x80\x93\xE2\x80\xA6"},
        {"edges of each length", {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF},
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"surrogate pair", {'a', 0xD83D, 0xDE00, 'b'}, "a\xF0\x9F\x98\x80" "b"},
        {"last code point", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"byte order mark kept", {0xFEFF, 'x'}, "\xEF\xBB\xBFx"},
        {"NUL kept", {'a', 0, 'b'}, std::string("a\0b", 3)},
        // A surrogate without its partner ends the text.
        {"lone high surrogate", {'a', 0xD800, 'b'}, "a"},
        {"lone low surrogate", {'a', 0xDC00, 'b'}, "a"},
        {"high surrogate at the end", {'a', 0xD800}, "a"},
        {"two high surrogates", {'a', 0xD800, 0xD800, 0xDC00}, "a"},
    };
    for (const Case& c : cases) {
        std::string ours = "vorher:";
        appendUtf16AsUtf8(ours, c.units.data(), c.units.size());
        EXPECT_EQ(ours, "vorher:" + c.utf8) << c.name;

        poppler::ustring text;
        for (uint16_t u : c.units) text.push_back(u);
        const poppler::byte_array reader = text.to_utf8();
        EXPECT_EQ(std::string(reader.begin(), reader.end()), c.utf8) << c.name << " (the reader's to_utf8)";
    }
}

}  // namespace
}  // namespace zerlino
