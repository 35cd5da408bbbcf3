/*
 * Checks how quotes that mark quoting are told from quotes that are plain text, and what a source
 * does once it meets a sign of the latter. checkText asks a bare scanner for its verdict, while
 * the source tests index long listings whose quotes stand far below the header. On a sign the
 * source reads the whole file again with literal quotes, drops a search in force and hands out the
 * change once through takeReadingChange. The skimming test joins both sides: the index must report
 * the line the scanner names.
 */
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvRecordScanner.h"

#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"

#include <gtest/gtest.h>

using bso::core::ReadingChange;
using bso::core::SourceFact;
using bso::core::TextQuoting;
using bso::parsers::CsvQuoteCheck;
using bso::parsers::CsvRecordScanner;
using Sign = CsvQuoteCheck::Sign;

namespace {

// What the check concluded about a text. The default value is the outcome for a text that shows
// nothing either way.
struct Verdict {
    Sign sign = Sign::None;
    // Counted from 0 at the header, so data row n is on line n until a quoted line break pushes
    // the later rows down. It is 0 when there is no sign.
    uint64_t line = 0;
    // Set once a quoted delimiter or a doubled quote has shown the quoting to be real. In the
    // cases below, a stray quote after that raises no sign.
    bool proven = false;

    bool operator==(const Verdict&) const = default;
};

// GoogleTest prints a failed comparison through this operator, so a mismatch shows the sign, line
// and proof in words.
std::ostream& operator<<(std::ostream& out, const Verdict& verdict)
{
    return out << "sign " << static_cast<int>(verdict.sign) << " on line " << verdict.line
               << (verdict.proven ? ", proven" : "");
}

// The check's verdict on `text` fed in pieces of `piece` bytes to a scanner
// that finds records only, as the index does.
Verdict checkText(const std::string& text, char delimiter, size_t piece)
{
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [](size_t, size_t, size_t) {};
    CsvRecordScanner scanner(delimiter, callbacks);
    // Started before the first piece, so that the check sees the text from the header on and its
    // line count begins there.
    scanner.startQuoteCheck();
    for (size_t at = 0; at < text.size(); at += piece) {
        const std::string_view chunk = std::string_view(text).substr(at, piece);
        // The third argument marks the last piece: with 10 bytes in pieces of 3, it is true at
        // offset 9. A quote that is never closed can be told only from the end of the text.
        scanner.feed(chunk, at, at + chunk.size() >= text.size(), {});
    }
    const CsvQuoteCheck& check = *scanner.quoteCheck();
    return {check.sign(), check.sign() == Sign::None ? 0 : check.signLine(), check.proven()};
}

std::string manyLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "line " + std::to_string(i) + "\n";
    return lines;
}

TEST(CsvQuoteCheck, TellsQuotingFromQuotesThatAreText)
{
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        Verdict verdict;
    };
    const Case cases[] = {
        {"no quotes", "a,b\n1,2\n", ',', {}},
        {"quoted fields of plain text prove nothing", "a,b\n\"x\",\"y\"\n\"p\",\"\"\n", ',', {}},
        {"a quoted delimiter proves quoting", "a,b\n\"x\",\"y, z\"\n3,\"p\"q\n", ',', {Sign::None, 0, true}},
        {"a quoted line break", "a,b\n1,\"one\ntwo\"\n3,4\n", ',', {}},
        {"text after a closing quote", "a\tb\n1\tx\n2\t\"AGENT\" K is\n", '\t', {Sign::TextAfterQuote, 2}},
        {"the same with CRLF", "a,b\r\n1,\"x\"y\r\n", ',', {Sign::TextAfterQuote, 1}},
        {"a stray quote closed on its own line", "a,b\n1,5\" disk\"\n2,3\n", ',', {}},
        {"a stray quote that swallows lines", "a\tb\n1\t12\" vinyl\n2\tx\n3\t7\"\n", '\t',
         {Sign::StrayQuoteAcrossLines, 1}},
        {"a stray quote never closed", "a\tb\n1\tx\n2\t5\" disk\n3\ty\n", '\t', {Sign::UnclosedQuote, 2}},
        {"a quoted field of a great many lines", "a,b\n1,\"" + manyLines(1000) + "\"\n", ',',
         {Sign::LongQuotedField, 1}},
        {"lines counted across earlier quoted breaks", "a,b\n\"x\ny\",1\n2,\"p\"q\n", ',',
         {Sign::TextAfterQuote, 3}},
        {"a doubled quote proves quoting before a stray one", "a,b\n\"say \"\"hi\"\"\",2\n3,\"x\" y\n", ',',
         {Sign::None, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of 1 and 3 bytes cut between the two quotes of a pair and between CR and LF, so
        // the check must carry its state from one feed to the next. The largest size takes each
        // text in one piece.
        for (const size_t piece : {size_t(1), size_t(3), size_t(1) << 20})
            EXPECT_EQ(checkText(c.text, c.delimiter, piece), c.verdict) << "in pieces of " << piece;
    }
}

// A listing read with CSV quoting whose first quote lies far past the lines
// detection looks at: `lines` data rows "i<TAB>name i<TAB>text i", with
// `stray` put in place of the text of the rows named.
std::string listing(int lines, const std::vector<std::pair<int, std::string>>& stray)
{
    std::string text = "id\tname\tsummary\n";
    size_t next = 0;
    for (int i = 1; i <= lines; ++i) {
        std::string summary = "text " + std::to_string(i);
        // One cursor walks the replacements, so they must be given in ascending row order. An
        // entry for a row already passed would never match and would hold back the ones after it.
        if (next < stray.size() && stray[next].first == i)
            summary = stray[next++].second;
        text += std::to_string(i) + "\tname " + std::to_string(i) + "\t" + summary + "\n";
    }
    return text;
}

std::vector<SourceFact> readingFacts(const char* quoting)
{
    return {{"Delimiter", "Tab"}, {"Encoding", "UTF-8"}, {"Quoting", quoting}};
}

TEST(CsvQuoteCheck, AStrayQuotePastTheSampleSwitchesTheWholeFileToLiteralQuotes)
{
    csvtest::ScratchDir dir;
    const std::string text = listing(50000, {{40000, "\"AGENT\" K is a \"doner\"-wrap"}, {45000, "12\" vinyl"}});
    auto source = csvtest::openSource(dir.write("listing.tsv", text), '\t');
    // The first quote is 40000 rows down, so nothing at open speaks against standard quoting.
    EXPECT_EQ(source->readingFacts(), readingFacts("Standard"));
    EXPECT_FALSE(source->takeReadingChange().has_value()) << "nothing is known at open";
    const bso::core::PageResult before = source->first(10);
    ASSERT_TRUE(before.ok);

    // In small slices, as the viewer indexes.
    ASSERT_TRUE(csvtest::indexAll(*source, 65536).complete);
    EXPECT_EQ(source->rowCount(), 50000);
    // In row 40000 text follows the closing quote of "AGENT", which is the sign. The quote in row
    // 45000 comes later and does not change the row reported.
    EXPECT_EQ(source->takeReadingChange(), (ReadingChange {ReadingChange::Kind::QuotesAsText, 40000}));
    EXPECT_FALSE(source->takeReadingChange().has_value()) << "told once";
    EXPECT_EQ(source->readingFacts(), readingFacts("None"));
    // Positions count from 0 and row numbers from 1, so position 39999 is row 40000.
    const bso::core::PageResult page = source->pageAt(39999, 1);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(page.data->rows.at(0).at(2), "\"AGENT\" K is a \"doner\"-wrap");
    EXPECT_EQ(page.rowNumbers, std::vector<int64_t> {40000});
    const bso::core::PageResult end = source->pageAt(49999, 10);
    ASSERT_TRUE(end.ok);
    EXPECT_EQ(end.data->rows.size(), 1u);
    EXPECT_EQ(end.data->rows.at(0).at(0), "50000");
}

TEST(CsvQuoteCheck, ASignInTheFirstChunkIsActedOnAtOpen)
{
    csvtest::ScratchDir dir;
    // Titles in quotes among the first lines say nothing of the quoting.
    auto source = csvtest::openSource(
        dir.write("short.tsv", listing(1000, {{3, "\"Lyon\""}, {500, "5\" floppy"}, {510, "7\" single"}})), '\t');
    // The test makes no indexing call: opening this short file has already counted its rows and
    // acted on the sign.
    EXPECT_EQ(source->rowCount(), 1000);
    // The quote in row 500 closes only in row 510, so it runs across lines and is reported where
    // it opened. "Lyon" in row 3 is a well-formed quoted field and proves nothing.
    EXPECT_EQ(source->takeReadingChange(), (ReadingChange {ReadingChange::Kind::QuotesAsText, 500}));
    EXPECT_EQ(source->readingFacts(), readingFacts("None"));
    const bso::core::PageResult page = source->first(5);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->rows.at(2).at(2), "\"Lyon\"") << "the samples were read again";
}

TEST(CsvQuoteCheck, RealQuotingAndTheUsersChoiceAreKept)
{
    csvtest::ScratchDir dir;
    // Quoted line breaks and doubled quotes far past the sample: read as CSV.
    const std::string quoted = listing(50000, {{30000, "\"line one\nline two\""}, {40000, "\"say \"\"hi\"\"\""}});
    auto source = csvtest::openSource(dir.write("quoted.tsv", quoted), '\t');
    ASSERT_TRUE(csvtest::indexAll(*source, 65536).complete);
    // The quoted break in row 30000 makes one more line but no more rows, so the count stays at
    // 50000 and row 40000 is still at position 39999.
    EXPECT_EQ(source->rowCount(), 50000);
    EXPECT_FALSE(source->takeReadingChange().has_value());
    EXPECT_EQ(source->readingFacts(), readingFacts("Standard"));
    const bso::core::PageResult page = source->pageAt(39999, 1);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->rows.at(0).at(2), "say \"hi\"");

    // Standard chosen by the user stays standard, whatever the file holds.
    bso::core::TextReadChoice standard;
    standard.quoting = TextQuoting::Standard;
    const std::string stray = listing(50000, {{40000, "12\" vinyl"}, {40010, "7\" single"}});
    auto chosen = csvtest::openSource(dir.write("chosen.tsv", stray), '\t', standard);
    ASSERT_TRUE(csvtest::indexAll(*chosen, 65536).complete);
    // The quote opened in row 40000 closes in row 40010, so those eleven lines become one record
    // and ten rows are lost. The user's choice is kept even at that price.
    EXPECT_EQ(chosen->rowCount(), 50000 - 10);
    EXPECT_FALSE(chosen->takeReadingChange().has_value());
    EXPECT_EQ(chosen->readingFacts(), readingFacts("Standard"));
}

TEST(CsvQuoteCheck, AFilterInForceIsDroppedWithTheOldReading)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("filtered.tsv", listing(50000, {{40000, "x\" y"}})), '\t');
    std::string error;
    ASSERT_FALSE(source->startSearch(bso::core::RowMatcher::create({"name 4"}, error)).failed());
    // A small slice leaves the search in force but far from the stray quote, so the index is what
    // meets the sign and has to drop the run.
    ASSERT_EQ(source->advanceSearch(4096).failure, bso::core::FailureKind::None);
    ASSERT_NE(source->runProgress(), nullptr);
    ASSERT_TRUE(csvtest::indexAll(*source, 1 << 20).complete);
    EXPECT_TRUE(source->takeReadingChange().has_value());
    EXPECT_EQ(source->runProgress(), nullptr);
    EXPECT_EQ(source->rowCount(), 50000);
}

// The index skims the pieces that give the check nothing to judge; it must
// come to the verdict of a scanner that reads every byte, on the same line,
// and count the same rows in the reading it ends with. In small slices a
// quoted stretch spans many pieces without a quote.
TEST(CsvQuoteCheck, TheSkimmedIndexComesToTheScannersVerdict)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> stray;
    };
    const Case cases[] = {
        {"lines counted across a quoted break far before the sign",
         {{9000, "\"two\nlines\""}, {25000, "\"AGENT\" K"}}},
        {"a stray quote that swallows the rest of the file", {{20000, "12\" vinyl"}}},
        {"a stray quote closed a few hundred lines on", {{20000, "12\" vinyl"}, {20400, "7\" single"}}},
        {"quoting proven before a stray quote", {{10000, "\"say \"\"hi\"\"\""}, {20000, "12\" vinyl"}}},
        {"quoted fields of plain text only", {{15000, "\"Lyon\""}, {29000, "\"Oslo\""}}},
    };
    csvtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = listing(30000, c.stray);
        // The whole text in one piece gives the verdict that the index must match, although it
        // works in slices of 4096.
        const Verdict verdict = checkText(text, '\t', text.size());
        uint64_t records = 0;
        CsvRecordScanner::Callbacks counting;
        counting.onRecord = [&records](size_t, size_t, size_t) { ++records; };
        // The rows are counted in the reading the index should end with: quoting stays on when
        // there is no sign, and quotes are text otherwise. The header is a record as well, hence
        // the 1 taken off below.
        CsvRecordScanner(
            '\t', counting, verdict.sign == Sign::None).feed(text, 0, true, {});

        auto source = csvtest::openSource(dir.write("listing.tsv", text), '\t');
        ASSERT_TRUE(csvtest::indexAll(*source, 4096).complete);
        EXPECT_EQ(source->rowCount(), int64_t(records) - 1);
        const auto change = source->takeReadingChange();
        if (verdict.sign == Sign::None) {
            EXPECT_FALSE(change.has_value());
            continue;
        }
        EXPECT_EQ(change, (ReadingChange {ReadingChange::Kind::QuotesAsText, int64_t(verdict.line)}));
    }
}

// A search that drives the index meets the sign in a piece it reads: it
// waits there, and the next slice reads the file anew and drops it.
TEST(CsvQuoteCheck, ASignMetInASearchsPieceIsActedOnByTheNextSlice)
{
    csvtest::ScratchDir dir;
    auto source = csvtest::openSource(dir.write("driven.tsv", listing(50000, {{40000, "x\" y"}})), '\t');
    std::string error;
    ASSERT_FALSE(source->startSearch(bso::core::RowMatcher::create({"name 4"}, error)).failed());
    double scanned = -1;
    // The search is driven until a slice no longer moves it forward. Starting from -1 lets the
    // first pass run, and the limit of 1000 ends the loop should progress never settle.
    for (int i = 0; i < 1000 && source->runProgress()->bytesScanned != scanned; ++i) {
        scanned = double(source->runProgress()->bytesScanned);
        // Waiting at the sign is not a failure, so the slice that makes no progress must report
        // None too.
        ASSERT_EQ(source->advanceSearch(65536).failure, bso::core::FailureKind::None);
    }
    EXPECT_FALSE(source->runProgress()->complete) << "it waits where the sign was met";
    EXPECT_FALSE(source->takeReadingChange().has_value()) << "not under the search";
    // Indexing, not the search, acts on the sign: it reads the file anew, after which the change
    // can be taken and the run is gone.
    ASSERT_TRUE(csvtest::indexAll(*source, 65536).complete);
    EXPECT_EQ(source->takeReadingChange(), (ReadingChange {ReadingChange::Kind::QuotesAsText, 40000}));
    EXPECT_EQ(source->runProgress(), nullptr);
    EXPECT_EQ(source->rowCount(), 50000);
}

} // namespace
