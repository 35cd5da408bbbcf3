// Bytes that are not UTF-8 become U+FFFD, one per maximal ill-formed
// sequence (what Python's and the browsers' decoders give), and a cell's
// length is counted in UTF-16 units as Excel counts it.
#include "export/Utf8Text.h"

#include <gtest/gtest.h>

namespace bso::exporting {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Utf8Text, ReplacesEachIllFormedSequenceOnceAndKeepsTheRest)
{
    struct Case {
        const char* label;
        std::string text;
        std::string repaired;
    };
    const std::string r = kFffd;
    const Case cases[] = {
        {"ASCII and well-formed text", "Zürich 日本 😀", "Zürich 日本 😀"},
        {"a stray continuation byte", "a\x80z", "a" + r + "z"},
        {"a byte never in UTF-8", "a\xFFz", "a" + r + "z"},
        {"a sequence cut by the next character", "\xE6\x97z", r + "z"},
        {"a sequence cut by the end", "ok\xF0\x9F\x98", "ok" + r},
        {"an overlong slash", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\x80", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"a code point past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"the last code points that are valid", "\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
        {"a NUL, which is UTF-8", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repairedUtf8(c.text), c.repaired) << c.label;
}

TEST(Utf8Text, CountsCharactersOutsideTheBmpAsTwo)
{
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("Zürich"), 6u);
    EXPECT_EQ(utf16Length("日本"), 2u);
    EXPECT_EQ(utf16Length("a😀"), 3u);
}

} // namespace
} // namespace bso::exporting
