// The raw-byte prefilter of the whole-file search against the reference
// reading and matcher: every row the matcher accepts in the shown text is
// found in the file's own bytes, in every encoding, however the file is cut
// into pieces; and only the places that hold the whole needle are looked at.
#include "core/CaseVariants.h"
#include "parsers/csv/search/CsvLiteralPlaces.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include "../CsvReferenceReader.h"
#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"
#include "CsvSearchSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using bso::core::MatchRules;
using bso::core::RowMatcher;
using bso::core::TextEncoding;
using bso::parsers::CsvFileSource;

namespace {

using csvtest::matcherFor;
using csvtest::searchAll;

std::vector<int64_t> expectedRows(const std::string& text, const MatchRules& rules)
{
    const auto records = csvtest::referenceRead(text, ',');
    auto matcher = matcherFor(rules);
    std::vector<int64_t> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        if (matcher->matchesRow(records[r].fields))
            rows.push_back(static_cast<int64_t>(r - 1));
    }
    return rows;
}

std::vector<char32_t> codePoints(const std::string& utf8)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(c);
        i += length;
    }
    return points;
}

// The text in `encoding`, with a byte-order mark in UTF-16; none when
// Windows-1252 cannot hold it.
std::optional<std::string> encode(const std::string& utf8, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return utf8;
    std::string out;
    if (encoding == TextEncoding::Windows1252) {
        std::map<char32_t, char> bytes;
        for (int b = 0; b < 256; ++b) {
            std::string decoded;
            bso::parsers::detail::appendWindows1252(std::string(1, static_cast<char>(b)), decoded);
            bytes.emplace(codePoints(decoded).front(), static_cast<char>(b));
        }
        for (const char32_t c : codePoints(utf8)) {
            const auto found = bytes.find(c);
            if (found == bytes.end() || c == 0xFFFD)
                return std::nullopt;
            out.push_back(found->second);
        }
        return out;
    }
    const bool big = encoding == TextEncoding::Utf16Be;
    const auto unit = [&](char32_t u) {
        out.push_back(static_cast<char>(big ? u >> 8 : u & 0xFF));
        out.push_back(static_cast<char>(big ? u & 0xFF : u >> 8));
    };
    unit(0xFEFF);
    for (const char32_t c : codePoints(utf8)) {
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

constexpr TextEncoding kEncodings[] = {TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be,
                                       TextEncoding::Windows1252};

// Searches `text` written in every encoding that holds it, read with
// quoting, in pieces of several sizes, before the index is complete (the
// records are counted as the search reads) and after; each result must be
// the reference's.
void expectReferenceRows(const std::string& name, std::string text, const std::vector<MatchRules>& needles)
{
    // Past the first chunk: the open leaves the index incomplete.
    for (int i = 0; i < 40000; ++i)
        text += "fill,5\n";
    csvtest::ScratchDir dir;
    bso::core::TextReadChoice choice;
    choice.quoting = bso::core::TextQuoting::Standard;
    choice.delimiter = ',';
    std::vector<std::vector<int64_t>> expected;
    for (const MatchRules& rules : needles)
        expected.push_back(expectedRows(text, rules));
    for (const TextEncoding encoding : kEncodings) {
        const std::optional<std::string> bytes = encode(text, encoding);
        if (!bytes)
            continue;
        choice.encoding = encoding;
        auto source = csvtest::openSource(dir.write(name + ".csv", *bytes), 0, choice);
        ASSERT_FALSE(source->rowCount().has_value());
        for (const bool indexed : {false, true}) {
            if (indexed) {
                ASSERT_TRUE(csvtest::indexAll(*source).complete);
            }
            for (size_t n = 0; n < needles.size(); ++n) {
                for (const uint64_t piece : {uint64_t(1), uint64_t(1) << 20})
                    EXPECT_EQ(searchAll(*source, needles[n], piece), expected[n])
                        << name << ": \"" << needles[n].text << "\" in encoding " << int(encoding) << ", pieces of "
                        << piece << (indexed ? ", indexed" : "");
            }
        }
    }
}

TEST(CsvNeedleSearch, FindsEveryRowTheMatcherAcceptsInEveryEncoding)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<MatchRules> needles;
    };
    const Case cases[] = {
        {"linebreak", "h,n\n1,\"gamma\r\ndelta\"\n2,gamma delta\n3,\"gamma\n\n delta\"\n4,gamma  delta\n5,gammadelta\n",
         {{"gamma delta"}, {"GAMMA  DELTA"}, {"a d", false, true}, {"gamma delta", true}}},
        {"quotes", "h,n\n1,\"say \"\"hi\"\" now\"\n2,say hi\n3,\"x\"\"\"\"y\"\n4,\"sa\"y \"\"hi\n",
         {{"say \"hi\""}, {"\"hi\" now"}, {"x\"\"y"}, {"\""}, {"\"\""}, {"say"}}},
        {"sharp s", "h,n\n1,STRAẞE\n2,straße\n3,STRASSE\n4,Straße\n", {{"straße"}, {"STRAẞE"}, {"ß", false, true}}},
        {"sigma", "h,n\n1,ΟΔΥΣΣΕΥΣ\n2,οδυσσευς\n3,ὈΔΥΣΣΕΎΣ\n", {{"οδυσσευς"}, {"ΣΣ"}, {"ς"}, {"σ", false, true}}},
        {"kelvin and long s", "h,n\n1,5 K\n2,5 k\n3,5 K\n4,ſun\n5,SUN\n",
         {{"5 k"}, {"K"}, {"sun"}, {"ſ"}, {"K", false, true}}},
        {"one space", "h,n\n1,a b\n2,ab\n3,\"a\nb\"\n4,\" \"\n5,\"\"\n", {{" "}, {"  "}, {"a b", false, true}}},
        {"cjk", "h,n\n1,東京 data\n2,\"東京\r\ndata\"\n3,東 京\n4,𝒳 data\n", {{"東京 data"}, {"東京 DATA"}, {"𝒳"}}},
        {"split by quotes", "h,n\n1,\"gam\"ma\n2,gam\"ma\"\n3,\"gamma\" delta\n4,g\"\"amma\n",
         {{"gamma"}, {"gamma delta"}, {"MA D"}}},
        {"accents", "h,n\n1,Zürich south\n2,ZÜRICH SOUTH\n3,Zurich south\n4,\"Zürich\nsouth\"\n",
         {{"zürich south"}, {"Zürich south", false, true}, {"ü"}}},
        {"at the edges", "h,n\n1, delta\n2,gamma \n3,\"\"\" delta\"\n", {{" delta"}, {"gamma "}, {"\" d"}}},
    };
    for (const Case& c : cases)
        expectReferenceRows(c.name, c.text, c.needles);
}

// Fed to the prefilter a few bytes at a time, the UTF-8 text gives a place
// inside every record the matcher accepts: needles that straddle pieces are
// found on the seam.
void expectPlacesInMatchingRecords(const std::string& text, const MatchRules& rules)
{
    bso::parsers::CsvDialect dialect;
    auto matcher = matcherFor(rules);
    bso::parsers::CsvLiteralPlaces places(dialect, *matcher);
    if (!places.hasLiteral())
        return;
    std::vector<uint64_t> found;
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step % 5 + 1) {
        places.find(text.substr(at, step), at);
        found.insert(found.end(), places.pending().begin(), places.pending().end());
        places.pending().clear();
    }
    const auto records = csvtest::referenceRead(text, ',');
    for (size_t r = 1; r < records.size(); ++r) {
        if (!matcher->matchesRow(records[r].fields))
            continue;
        const auto in = std::lower_bound(found.begin(), found.end(), records[r].start);
        EXPECT_TRUE(in != found.end() && *in < records[r].end) << "\"" << rules.text << "\" in record " << r;
    }
}

// Cells of characters that differ between the shown text and the file's
// bytes, or fold to one another; needles cut from what the cells show.
TEST(CsvNeedleSearch, FindsEveryRowOfRandomTrickyTexts)
{
    const char* pieces[] = {"a", "b", "k", "K", "K", "s", "S", "ſ", "ß", "ẞ", "σ", "ς", "Σ", "ü",
                            "Ü", " ", "  ", "\n", "\r\n", "\"", ",", "東", "é"};
    std::mt19937 random(20261216);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int round = 0; round < 4; ++round) {
        std::string text = "h1,h2\n";
        std::vector<std::string> shown;
        for (int row = 0; row < 300; ++row) {
            for (int column = 0; column < 2; ++column) {
                std::string cell;
                for (size_t n = 1 + pick(6); n > 0; --n)
                    cell += pieces[pick(std::size(pieces))];
                std::string quoted = "\"";
                for (const char c : cell)
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                text += (column ? "," : "") + quoted + "\"";
                shown.push_back(bso::core::singleLineText(cell));
            }
            text += pick(2) ? "\n" : "\r\n";
        }
        std::vector<MatchRules> needles;
        for (int n = 0; n < 12; ++n) {
            const std::string& cell = shown[pick(shown.size())];
            const std::vector<char32_t> points = codePoints(cell);
            const size_t from = pick(points.size()), length = 1 + pick(std::min<size_t>(points.size() - from, 4));
            std::string needle;
            for (size_t k = from; k < from + length; ++k)
                bso::core::appendUtf8(points[k], needle);
            needles.push_back({needle, false, pick(3) == 0});
        }
        expectReferenceRows("random" + std::to_string(round), text, needles);
        for (const MatchRules& rules : needles)
            expectPlacesInMatchingRecords(text, rules);
    }
}

// As the viewer runs it: index slices before the search and between its
// pieces, so that the search starts below the index's frontier, looks up
// what is indexed and reads on ahead of it. UTF-16 offsets are the file's
// everywhere, though its scanner counts units.
TEST(CsvNeedleSearch, ASearchAmongIndexSlicesFindsEveryRowInEveryEncoding)
{
    csvtest::ScratchDir dir;
    const std::string text = csvtest::generateCsv(20000, 5, ',', 29, "mixed");
    const MatchRules needles[] = {{"two lines here"}, {"ZÜRICH"}, {"hi\""}};
    bso::core::TextReadChoice choice;
    choice.delimiter = ',';
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16Le}) {
        choice.encoding = encoding;
        const std::string path = dir.write("among.csv", *encode(text, encoding));
        for (const MatchRules& rules : needles) {
            for (const int before : {0, 3, 40}) {
                auto source = csvtest::openSource(path, 0, choice);
                for (int i = 0; i < before; ++i)
                    source->advanceIndex(4096, {});
                auto scan = source->newSearchRun(matcherFor(rules));
                std::vector<int64_t> rows;
                while (!scan->progress().complete) {
                    source->advanceIndex(4096, {});
                    const auto found = [&rows](int64_t row, const bso::parsers::CsvRecordSpan&) {
                        rows.push_back(row);
                        return true;
                    };
                    ASSERT_FALSE(scan->advance(8192, found).failed());
                }
                EXPECT_EQ(rows, expectedRows(text, rules))
                    << rules.text << " in encoding " << int(encoding) << ", " << before << " slices before";
            }
        }
    }
}

std::vector<uint64_t> placesIn(const std::string& bytes, const MatchRules& rules, TextEncoding encoding)
{
    bso::parsers::CsvDialect dialect;
    dialect.encoding = encoding;
    bso::parsers::CsvLiteralPlaces places(dialect, *matcherFor(rules));
    EXPECT_TRUE(places.hasLiteral()) << rules.text;
    places.find(bytes, 0);
    return {places.pending().begin(), places.pending().end()};
}

// Only the whole needle makes a place: a record that holds its first word
// alone is never parsed. So too in UTF-16, and for a pattern's strings.
TEST(CsvNeedleSearch, LooksOnlyWhereTheWholeNeedleMayStand)
{
    const std::string text = "gamma alpha,1\nGamma Delta,2\ngamma beta,3\ngamma\r\ndelta,4\nC160,C1619\n";
    EXPECT_EQ(placesIn(text, {"gamma delta"}, TextEncoding::Utf8), (std::vector<uint64_t> {14, 41}));
    EXPECT_EQ(placesIn(*encode(text, TextEncoding::Utf16Le), {"gamma delta"}, TextEncoding::Utf16Le),
              (std::vector<uint64_t> {30, 84}));
    EXPECT_EQ(placesIn(text, {"gamma delta", false, true}, TextEncoding::Utf8), (std::vector<uint64_t> {41}));
    EXPECT_EQ(placesIn(text, {"^C16\\d9$", true}, TextEncoding::Utf8), (std::vector<uint64_t> {56, 61}));

    // No byte of Windows-1252 shows 東: no row can match.
    EXPECT_TRUE(placesIn(text + "東京,5\n", {"東京"}, TextEncoding::Windows1252).empty());
    // Text that is no UTF-8 is matched byte for byte: no forms, no needle.
    EXPECT_FALSE(bso::parsers::CsvLiteralPlaces(bso::parsers::CsvDialect {}, *matcherFor({"\xfe", false, true}))
                     .hasLiteral());
    // Spaces and quotes alone cannot be told from every line end.
    bso::parsers::CsvDialect dialect;
    EXPECT_FALSE(bso::parsers::CsvLiteralPlaces(dialect, *matcherFor({" \" "})).hasLiteral());
}

} // namespace
