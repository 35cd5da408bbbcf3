// The collation's sort keys: lists in ascending order, each checked pair by
// pair through memcmp of the keys. On Windows without ICU the system's sort
// keys stand in; only the lists marked as holding for both engines are
// checked there (the system's keys order scripts and punctuation their own
// way).
#include "platform/TextCollation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using bso::platform::TextCollation;

namespace {

struct AscendingList {
    const char* what;
    std::vector<std::string> texts;
    bool bothEngines;
};

const AscendingList kLists[] = {
    {"case after letters", {"apple", "Apple", "banana", "Banana"}, true},
    {"accents after letters", {"e", "é", "f", "resume", "résumé", "resumes"}, true},
    {"numbers in text", {"item 2", "item 10", "item 100", "v1.2", "v1.10"}, true},
    {"Greek and Cyrillic in their alphabets", {"α", "β", "ω"}, true},
    {"Cyrillic", {"а", "б", "я"}, true},
    {"scripts in the root order", {"z", "α", "а", "か", "中"}, false},
    {"secondary differences left to right", {"cote", "coté", "côte", "côté"}, false},
};

class TextCollationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = TextCollation::open();
        ASSERT_TRUE(opened) << opened.failure().text;
        collation = std::move(opened.value());
    }

    std::string key(const std::string& text)
    {
        std::string made;
        EXPECT_TRUE(collation->sortKey(text, made)) << text;
        return made;
    }

    bool icu() const { return collation->engine() == TextCollation::Engine::Icu; }

    std::unique_ptr<TextCollation> collation;
};

} // namespace

TEST_F(TextCollationTest, KeysOrderTextsAsPeopleReadThem)
{
    for (const AscendingList& list : kLists) {
        if (!list.bothEngines && !icu())
            continue;
        for (size_t i = 1; i < list.texts.size(); ++i)
            // std::string compares as memcmp, the shorter first on a tie.
            EXPECT_LT(key(list.texts[i - 1]), key(list.texts[i]))
                << list.what << ": " << list.texts[i - 1] << " before " << list.texts[i];
    }
}

TEST_F(TextCollationTest, CompareAgreesWithTheKeys)
{
    for (const AscendingList& list : kLists) {
        if (!list.bothEngines && !icu())
            continue;
        for (size_t i = 1; i < list.texts.size(); ++i) {
            EXPECT_LT(collation->compare(list.texts[i - 1], list.texts[i]), 0) << list.what << ": " << list.texts[i];
            EXPECT_GT(collation->compare(list.texts[i], list.texts[i - 1]), 0) << list.what << ": " << list.texts[i];
        }
    }
    EXPECT_EQ(collation->compare("Straße 10", "Straße 10"), 0);
    EXPECT_EQ(collation->compare("", ""), 0);
    EXPECT_LT(collation->compare("", "a"), 0);
    EXPECT_EQ(collation->compare("a\x80z", "a\xEF\xBF\xBDz"), 0) << "one bad byte is one U+FFFD";
}

TEST_F(TextCollationTest, EqualTextsHaveEqualKeysAndOnlyTheEmptyTextHasNone)
{
    EXPECT_EQ(key("Straße 10"), key("Straße 10"));
    EXPECT_NE(key("a"), key("A"));
    EXPECT_TRUE(key("").empty());
    for (const char* text : {"a", " ", "0", "\t"})
        EXPECT_FALSE(key(text).empty()) << text;
    // A key buffer reused for a shorter text holds only that text's key.
    std::string reused;
    ASSERT_TRUE(collation->sortKey(std::string(500, 'x'), reused));
    ASSERT_TRUE(collation->sortKey("b", reused));
    EXPECT_EQ(reused, key("b"));
}

TEST_F(TextCollationTest, IllFormedUtf8IsReadAsReplacementCharacters)
{
    // A lone continuation byte, a truncated sequence and an overlong form.
    for (const char* bad : {"a\x80z", "a\xE2\x82z", "a\xC0\xAFz"})
        EXPECT_FALSE(key(bad).empty()) << bad;
    EXPECT_EQ(key("a\x80z"), key("a\xEF\xBF\xBDz")) << "one bad byte is one U+FFFD";
}
