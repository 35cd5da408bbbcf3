/*
 * Checks how cell text is flattened to one line and how format strings are filled. Both work on
 * plain values, so no widget is needed.
 */
#include "ui/DisplayText.h"
#include "ui/TableModel.h"
#include "ui/TextFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace bso::ui;

TEST(SingleLineDisplayText, CollapsesEachRunOfLineBreaksIntoOneSpace)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a b"},     {"a\n\n\nb", "a b"},       {"a\r\rb", "a b"},  {"\nabc", " abc"},
        {"abc\r", "abc "},     {"a\tb", "a\tb"},          {"plain", "plain"}, {"", ""},
        {"a\n b\r\n\nc", "a  b c"}, {"  lead\ntrail  ", "  lead trail  "},
    };
    // The std::string and QString overloads and the model's static function must agree on every
    // case.
    for (const auto& c : cases) {
        EXPECT_EQ(singleLineDisplayText(std::string(c.in)), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(singleLineDisplayText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(TableModel::singleLineDisplayText(std::string(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(SingleLineDisplayText, DecodesUtf8)
{
    EXPECT_EQ(singleLineDisplayText(std::string("Gr\xC3\xBC\xC3\x9F\n\xE2\x82\xAC")), QString::fromUtf8("Grüß €"));
}

TEST(FillFormat, FillsInOnePassWithLocaleGroupingOnlyWhereAsked)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(fillFormat(QStringLiteral("%1 · %L2 of %3"), {QStringLiteral("CSV"), 1234567, 1234567}),
              QStringLiteral("CSV · 1,234,567 of 1234567"));
    // A text argument holding a placeholder is not filled again.
    EXPECT_EQ(fillFormat(QStringLiteral("[%1]  %2"), {QStringLiteral("%2"), QStringLiteral("v")}),
              QStringLiteral("[%2]  v"));
    // A % without a digit is ordinary text, and a placeholder with no argument stays as it is.
    EXPECT_EQ(fillFormat(QStringLiteral("100% of %1, %3"), {QStringLiteral("x")}), QStringLiteral("100% of x, %3"));
    // The default locale is shared by the whole process, so it is set to C to keep US digit
    // grouping out of tests that run later.
    QLocale::setDefault(QLocale::c());
}
