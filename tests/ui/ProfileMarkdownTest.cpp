// A column profile as people read it: the numbers' formatting, and the
// Markdown "Copy profile" takes, whose tables stay tables whatever the
// values hold.
#include "TestProfiles.h"

#include "ui/ProfileFormat.h"
#include "ui/ProfileMarkdown.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// The default locale for one test: counts are grouped by it.
class EnglishLocale : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so TearDown sets the C locale again to keep
    // later tests from seeing grouped numbers.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The cells of a table row: the pipes that are not escaped, less one.
int cellCount(const QString& row)
{
    // A row of n cells has n + 1 bare pipes, the outer two included. "| a\|b | 400 |" has three
    // that count, so two cells.
    int pipes = 0;
    bool escaped = false;
    for (const QChar c : row) {
        if (c == u'|' && !escaped)
            ++pipes;
        // A backslash escapes the next character only if it is not escaped itself. After two
        // backslashes a pipe is bare again and counts; after three it is escaped.
        escaped = c == u'\\' && !escaped;
    }
    return pipes - 1;
}

// Every row of every table has as many cells as its header.
void expectWellFormedTables(const QStringList& lines)
{
    // -1 means outside a table. The first row after a line without a leading pipe sets the width
    // for the rows below it, so two tables must have some other line between them.
    int header = -1;
    for (const QString& line : lines) {
        if (!line.startsWith(u'|')) {
            header = -1;
            continue;
        }
        if (header < 0)
            header = cellCount(line);
        EXPECT_EQ(cellCount(line), header) << line.toStdString();
        // cellCount relies on the closing pipe when it takes one off.
        EXPECT_TRUE(line.endsWith(u'|')) << line.toStdString();
    }
}

} // namespace

using ProfileText = EnglishLocale;

TEST_F(ProfileText, NumbersForPeopleWithTheExactValueApart)
{
    // Negative zero loses its sign. Fractions are cut to six significant digits, but 1234567.891
    // keeps its seven whole digits and rounds to 1,234,568.
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1234567.891, "1,234,568"},
        {3.14159265, "3.14159"},
        {0.1 + 0.2, "0.3"},
        {-42.5, "-42.5"},
        {0.000123456, "0.000123456"},
        {1.5e20, "1.5E+20"},
        {2.5e-7, "2.5E-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value).toStdString(), c.shown) << c.value;
    // The exact form keeps the digits that tell this sum from 0.3, which formatNumber hides.
    EXPECT_EQ(exactNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(formatCount(1234567), "1,234,567");
    EXPECT_EQ(formatShare(1, 3), "33.3%");
    // 1 of 10000 is 0.01%, which would round to 0.0% and look like none at all. Below, 0 of 0 is
    // 0% and not a division by zero.
    EXPECT_EQ(formatShare(1, 10000), "<0.1%");
    EXPECT_EQ(formatShare(0, 0), "0%");
}

TEST_F(ProfileText, DateBinsReadAsTheirMonthOrYear)
{
    // A bin gets a month's or a year's name only if it runs from the first day of one to the first
    // day of the next. Two months, or a month from the 15th, keep their dates; December ends in
    // the next year and still counts as one month.
    const struct {
        const char* from;
        const char* to;
        const char* label;
        const char* range;
    } cases[] = {
        {"2024-03-01", "2024-04-01", "Mar 2024", "Mar 2024"},
        {"2024-12-01", "2025-01-01", "Dec 2024", "Dec 2024"},
        {"2019-01-01", "2020-01-01", "2019", "2019"},
        {"2024-01-01", "2024-03-01", "2024-01-01", "2024-01-01 to 2024-03-01"},
        {"2024-03-15", "2024-04-15", "2024-03-15", "2024-03-15 to 2024-04-15"},
    };
    for (const auto& c : cases) {
        // A date bin is read from its two texts, so the numeric bounds can stay 0.
        const HistogramBin bin{0, 0, c.from, c.to, 1};
        EXPECT_EQ(dateBinLabel(bin).toStdString(), c.label) << c.from;
        EXPECT_EQ(binRangeText(bin, ProfileKind::Date).toStdString(), c.range) << c.from;
    }
    EXPECT_EQ(binRangeText({2.5, 1e6, {}, {}, 1}, ProfileKind::Number), "2.5 to 1,000,000");
}

TEST_F(ProfileText, MarkdownOfEachKindKeepsItsTablesTables)
{
    // The shares are of all rows: 41,250 of 1,250,000 is 3.3%, and 300 NULLs are 0.024%, shown as
    // <0.1%. The text case holds a pipe and a line break, the two things that could break a row.
    const struct {
        const char* name;
        ColumnProfile profile;
        const char* column;
        bool filtered;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"number",
         numberProfile(),
         "price",
         false,
         {"## price \u00B7 whole file", "| Statistic | Value |", "|---|--:|", "| Rows | 1,250,000 |",
          "| NULL | 300 (<0.1%) |", "| Mean | 57.1235 |", "| 75% | 49 |", "| Not numbers | 20 |",
          "### Most common values", "| 9.99 | 41,250 | 3.3% |", "| (other values) | 1,165,133 | 93.2% |",
          "### Histogram", "| From | To | Count |", "| 0 | 5 | 11,764 |", "| 95 | 100 | 884 |"},
         {"Partial"}},
        {"text",
         textProfile(),
         "city",
         true,
         {"## city \u00B7 filtered view", "| a\\|b | 400 | 8.0% |", "| two<br>lines | 350 | 7.0% |",
          "| Shortest | 1 character |", "| Longest | 74 characters |", "| Last | Zwolle |"},
         {"| NULL |", "### Histogram", "Not numbers"}},
        {"date",
         dateProfile(),
         "ordered_on",
         false,
         {"| First date | 2024-01-01 |", "| Not dates | 2 |", "| 2024-01-01 | 2024-02-01 | 45 |",
          "| 2024-12-01 | 2025-01-01 | 100 |"},
         {"| Min |"}},
        {"partial",
         runningProfile(),
         "price",
         false,
         {"Partial: stopped at 43%", "| Distinct | unknown |", "| Std. dev. | 401.5 |"},
         {"### Histogram", "| Median |"}},
    };
    for (const auto& c : cases) {
        // Names the case in failures from expectWellFormedTables too, which knows only the line.
        SCOPED_TRACE(c.name);
        const QStringList lines = profileMarkdown(c.profile, c.column, c.filtered).split(u'\n');
        // Entries in present must equal a whole line, while those in absent must not occur even as
        // part of one.
        for (const QString& line : c.present)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        for (const QString& part : c.absent) {
            for (const QString& line : lines)
                EXPECT_FALSE(line.contains(part)) << line.toStdString();
        }
        expectWellFormedTables(lines);
    }
}

TEST(ProfileMarkdown, CellsEscapePipesBackslashesAndLineBreaks)
{
    // Backslashes are doubled as well as pipes escaped. If only the pipe in "\|" were escaped, the
    // result "\\|" would be an escaped backslash and a bare pipe that splits the cell. "\r\n" is
    // one break, not two, and breaks at the end are kept.
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"plain", "plain"},
        {"a|b|", "a\\|b\\|"},
        {"C:\\dir\\|x", "C:\\\\dir\\\\\\|x"},
        {"1\r\n2\r3\n4\n\n", "1<br>2<br>3<br>4<br><br>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markdownCell(QString::fromUtf8(c.text)).toStdString(), c.cell) << c.text;
}
