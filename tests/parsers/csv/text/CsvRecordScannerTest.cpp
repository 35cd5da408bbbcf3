/*
 * Feeds CSV text to CsvRecordScanner whole, cut into chunks and one byte at a time, and checks the
 * record spans and field texts it reports. Recorder supplies the callbacks and gathers their
 * calls; scanChunks drives a scanner over the pieces and returns what was gathered. The fields of
 * a record are reported before its onRecord call, so they are collected first and attached when
 * the record closes. Expected results are written out by hand or come from csvtest::referenceRead.
 * Spans are byte offsets into the whole text, with an exclusive end that leaves out the line end.
 */
#include "parsers/csv/text/CsvRecordScanner.h"

#include "../CsvReferenceReader.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using bso::parsers::CsvRecordScanner;

namespace {

// What a scan reported: per record its span and its fields (fragments joined).
struct Scanned {
    std::vector<csvtest::RefRecord> records;
    std::vector<std::string> fragments; // every fragment, in order, for exact checks
    // Also turns false when a record's index is not the number of records already stored. Nothing
    // sets it back to true.
    bool consistent = true;             // fields arrived in order with one final each
};

// The callbacks capture this, so a recorder has to stay alive and at the same address for as long
// as the scanner built from them is fed.
class Recorder {
public:
    // With withFields false, onField stays unset and the scanner reports records only; each stored
    // record then has an empty field list.
    explicit Recorder(bool withFields = true) : withFields(withFields) {}

    CsvRecordScanner::Callbacks callbacks()
    {
        CsvRecordScanner::Callbacks cb;
        cb.onRecord = [this](size_t index, size_t start, size_t end) {
            if (index != out.records.size())
                out.consistent = false;
            csvtest::RefRecord record;
            record.start = start;
            record.end = end;
            record.fields = std::move(fields);
            // A vector that was moved from has no promised content. Clearing it gives the next
            // record an empty list, which the column check in onField relies on.
            fields.clear();
            out.records.push_back(std::move(record));
        };
        if (withFields) {
            cb.onField = [this](size_t column, std::string_view fragment, bool isFinal) {
                // fields grows only on a final fragment, so all fragments of one field must carry
                // the same column, and the next field the one after it.
                if (column != fields.size())
                    out.consistent = false;
                out.fragments.emplace_back(fragment);
                text.append(fragment);
                if (isFinal) {
                    fields.push_back(std::move(text));
                    text.clear();
                }
            };
        }
        return cb;
    }

    Scanned out;

private:
    bool withFields;
    std::vector<std::string> fields;
    std::string text;
};

// The cuts must be ascending and no larger than data.size(), or to - from wraps around. Two equal
// cuts give an empty chunk. For the 8 bytes of "a,b\r\nc,d" and the cut 4, the feeds cover [0, 4)
// and [4, 8), and only the second is marked as the last.
Scanned scanChunks(std::string_view data, const std::vector<size_t>& cuts, char delimiter = ',',
                   bool withFields = true)
{
    Recorder recorder(withFields);
    CsvRecordScanner scanner(delimiter, recorder.callbacks());
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : data.size();
        // The chunk's offset in the whole text goes along with it, which keeps the reported spans
        // independent of the cuts. The cancel check is empty, so a false result would be a failure
        // here.
        EXPECT_TRUE(scanner.feed(data.substr(from, to - from), from, i == cuts.size(), {}));
        from = to;
    }
    return recorder.out;
}

Scanned scanWhole(std::string_view data, char delimiter = ',')
{
    return scanChunks(data, {}, delimiter);
}

// ASSERT_EQ returns from this helper only, so the calling test goes on after a size mismatch. It
// has to come before the loop, which indexes both lists. Pass compareFields as false for a
// records-only scan, whose records carry no fields.
void expectSameRecords(const std::vector<csvtest::RefRecord>& got, const std::vector<csvtest::RefRecord>& want,
                       bool compareFields, const std::string& context)
{
    ASSERT_EQ(got.size(), want.size()) << context;
    for (size_t r = 0; r < got.size(); ++r) {
        EXPECT_EQ(got[r].start, want[r].start) << context << " record " << r;
        EXPECT_EQ(got[r].end, want[r].end) << context << " record " << r;
        if (compareFields) {
            EXPECT_EQ(got[r].fields, want[r].fields) << context << " record " << r;
        }
    }
}

// Makes line ends and tabs visible in failure messages. A backslash in the text is not escaped, so
// the output is for reading and cannot be turned back without doubt.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// spans and fields run in parallel, one entry per record; a span is the start and the exclusive
// end. data is a std::string so that it can hold a NUL.
struct SpanCase {
    const char* name;
    std::string data;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    std::vector<std::vector<std::string>> fields;
};

} // namespace

TEST(CsvRecordScanner, RecordsSpansAndFieldsOfSmallInputs)
{
    // In ab"c,d"e,f the quote at offset 2 opens a quoted section in the middle of a field: the
    // comma at 4 is text and only the one at 8 separates. A line end closes a record but opens
    // none after it, so "\n\n" gives two records, each with one empty field. The NUL case passes
    // its length, 6, because a plain literal would stop at the NUL.
    const std::vector<SpanCase> cases = {
        {"crlf", "a,b\r\nc,d", {{0, 3}, {5, 8}}, {{"a", "b"}, {"c", "d"}}},
        {"doubled quotes", "\"x\"\"y\"", {{0, 6}}, {{"x\"y"}}},
        {"quote inside unquoted field", "ab\"c,d\"e,f", {{0, 10}}, {{"abc,de", "f"}}},
        {"empty lines", "\n\n", {{0, 0}, {1, 1}}, {{""}, {""}}},
        {"trailing terminator", "a\n", {{0, 1}}, {{"a"}}},
        {"mixed line ends", "a\rb\nc\r\nd", {{0, 1}, {2, 3}, {4, 5}, {7, 8}}, {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"unterminated quote runs to the end", "a,\"b\nc", {{0, 6}}, {{"a", "b\nc"}}},
        {"empty fields", ",,\n", {{0, 2}}, {{"", "", ""}}},
        {"quoted line break", "\"a\r\nb\",c\nd", {{0, 8}, {9, 10}}, {{"a\r\nb", "c"}, {"d"}}},
        {"bom", "\xEF\xBB\xBFh1,h2", {{3, 8}}, {{"h1", "h2"}}},
        {"only a bom", "\xEF\xBB\xBF", {}, {}},
        {"nul and invalid utf-8", std::string("a\0\xFF,\xC3\n", 6), {{0, 5}},
         {{std::string("a\0\xFF", 3), "\xC3"}}},
    };
    for (const auto& c : cases) {
        const Scanned got = scanWhole(c.data);
        ASSERT_EQ(got.records.size(), c.spans.size()) << c.name;
        for (size_t r = 0; r < c.spans.size(); ++r) {
            EXPECT_EQ(got.records[r].start, c.spans[r].first) << c.name;
            EXPECT_EQ(got.records[r].end, c.spans[r].second) << c.name;
            EXPECT_EQ(got.records[r].fields, c.fields[r]) << c.name;
        }
        EXPECT_TRUE(got.consistent) << c.name;
    }
}

TEST(CsvRecordScanner, HeldBackBytesAtChunkEnds)
{
    // A CR at a chunk's end waits for a possible LF.
    const Scanned cr = scanChunks("a,b\r\nc,d", {4});
    ASSERT_EQ(cr.records.size(), 2u);
    // The cut falls between the CR at 3 and the LF at 4. If the LF were taken for a line end of
    // its own, an empty record would come between the two.
    EXPECT_EQ(cr.records[1].start, 5u);
    EXPECT_EQ(cr.records[1].fields, (std::vector<std::string>{"c", "d"}));

    // A quote at a chunk's end inside quotes may start a doubled quote.
    const Scanned quote = scanChunks("\"x\"\"y\"", {3});
    ASSERT_EQ(quote.records.size(), 1u);
    EXPECT_EQ(quote.records[0].fields, (std::vector<std::string>{"x\"y"}));
    // The cut splits the doubled quote into "x" and "y" with their quotes. The quote it stands for
    // arrives as a fragment of its own, and the field is closed by an empty final fragment.
    EXPECT_EQ(quote.fragments, (std::vector<std::string>{"x", "\"", "y", ""}));

    // A byte-order mark arriving one byte at a time is still recognised.
    const std::string bom = "\xEF\xBB\xBFh1,h2";
    Recorder recorder;
    CsvRecordScanner scanner(',', recorder.callbacks());
    for (size_t i = 0; i < bom.size(); ++i)
        ASSERT_TRUE(scanner.feed(std::string_view(bom).substr(i, 1), i, i + 1 == bom.size(), {}));
    EXPECT_TRUE(scanner.hasBom());
    ASSERT_EQ(recorder.out.records.size(), 1u);
    EXPECT_EQ(recorder.out.records[0].start, 3u);
    EXPECT_EQ(recorder.out.records[0].fields, (std::vector<std::string>{"h1", "h2"}));
}

TEST(CsvRecordScanner, ReportsAtMost256FieldsButSpansTheWholeRecord)
{
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += (i ? "," : "") + std::to_string(i);
    const Scanned got = scanWhole(line + "\nnext");
    ASSERT_EQ(got.records.size(), 2u);
    ASSERT_EQ(got.records[0].fields.size(), 256u);
    EXPECT_EQ(got.records[0].fields.back(), "255");
    // The line has 790 digits and 299 commas, so the record ends at 1089, although the fields from
    // column 256 on are not reported.
    EXPECT_EQ(got.records[0].end, line.size());
    EXPECT_EQ(got.records[1].fields, (std::vector<std::string>{"next"}));
}

TEST(CsvRecordScanner, DetectsTheDelimiter)
{
    // One comma against one tab gives the comma, and so does an empty sample. A tab inside quotes
    // does not speak for the tab, and a byte-order mark or blank lines do not disturb the result.
    const std::vector<std::pair<std::string, char>> cases = {
        {"a\tb\tc\n1\t2\t3", '\t'},
        {"a,b\tc", ','},
        {"\"x\ty\",z", ','},
        {"", ','},
        {"\xEF\xBB\xBF" "a\tb\n\n\n1\t2", '\t'},
        {"\"a\"\"\t\"\t\tb", '\t'},
    };
    for (const auto& [sample, expected] : cases)
        EXPECT_EQ(CsvRecordScanner::detectDelimiter(sample), expected) << escaped(sample);
}

TEST(CsvRecordScanner, PollsTheCancelCheckEvery65536Positions)
{
    int polls = 0;
    const std::function<bool()> cancel = [&] {
        ++polls;
        return true;
    };
    CsvRecordScanner shortScan(',', {});
    // One position short of the first poll: the cancel check would stop the scan, but it is not
    // asked.
    EXPECT_TRUE(shortScan.feed(std::string(65535, 'a'), 0, true, cancel));
    EXPECT_EQ(polls, 0);

    for (const std::string lead : {"", "\""}) { // outside and inside quotes
        CsvRecordScanner longScan(',', {});
        EXPECT_FALSE(longScan.feed(lead + std::string(70000, 'a'), 0, true, cancel));
    }
    // Each long scan passes the boundary at 65536 once, and the true it gets there ends the scan.
    EXPECT_EQ(polls, 2);
}

TEST(CsvRecordScanner, ResetStartsAFreshScan)
{
    std::vector<std::tuple<size_t, size_t, size_t>> records;
    std::vector<std::string> finals;
    std::string text;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [&](size_t index, size_t start, size_t end) { records.emplace_back(index, start, end); };
    callbacks.onField = [&](size_t, std::string_view fragment, bool isFinal) {
        text.append(fragment);
        if (isFinal) {
            finals.push_back(text);
            text.clear();
        }
    };
    CsvRecordScanner scanner(',', callbacks);
    ASSERT_TRUE(scanner.feed("a\n\"open", 0, false, {}));
    scanner.reset();
    // The first feed already delivered "a" and may have delivered part of the open field. Both are
    // dropped here, as reset() cannot reach what the callbacks have stored.
    finals.clear();
    text.clear();
    // Without the reset the comma would still be inside the quoted section.
    ASSERT_TRUE(scanner.feed("x,y", 10, true, {}));
    ASSERT_EQ(records.size(), 2u);
    // Record numbers start again at 0, while the offset is taken from the feed: three bytes from
    // 10 end at 13. The callbacks stay in place through the reset.
    EXPECT_EQ(records[1], std::make_tuple(size_t(0), size_t(10), size_t(13)));
    EXPECT_EQ(finals, (std::vector<std::string>{"x", "y"}));
}

// For random texts of quotes, doubled quotes, CR, LF, CR LF, delimiters and a
// byte-order mark: any split into two chunks, and byte-by-byte feeding, gives
// the fields and spans of the whole feed, which match the reference reading;
// scanning records only gives the same spans.
TEST(CsvRecordScanner, ChunkingNeverChangesTheResult)
{
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    const std::vector<std::string> pieces = {"a", "bc", "\"", "\"\"", "\r", "\n", "\r\n", ",", "\t", "\xC3\xA9", " "};
    for (int round = 0; round < 4000; ++round) {
        // The character that is not the delimiter in this round still occurs in the texts and must
        // come through as plain field content.
        const char delimiter = round % 2 ? ',' : '\t';
        std::string data = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const size_t count = random() % 24;
        for (size_t i = 0; i < count; ++i)
            data += pieces[random() % pieces.size()];
        const std::string context = "data=" + escaped(data);

        const Scanned whole = scanWhole(data, delimiter);
        ASSERT_TRUE(whole.consistent) << context;
        const auto reference = csvtest::referenceRead(data, delimiter);
        std::vector<csvtest::RefRecord> expected = reference;
        // The scanner reports at most kMaxColumns fields of a record, so the reference is cut to
        // the same length before the two are compared.
        for (auto& record : expected) {
            if (record.fields.size() > CsvRecordScanner::kMaxColumns)
                record.fields.resize(CsvRecordScanner::kMaxColumns);
        }
        expectSameRecords(whole.records, expected, true, context);

        // The cuts 0 and data.size() are included, which makes the first or the last chunk empty.
        for (size_t cut = 0; cut <= data.size(); ++cut) {
            const Scanned split = scanChunks(data, {cut}, delimiter);
            ASSERT_TRUE(split.consistent) << context << " cut " << cut;
            expectSameRecords(split.records, whole.records, true, context + " cut " + std::to_string(cut));
        }
        std::vector<size_t> everyByte;
        // Starting at 1 gives n - 1 cuts for n bytes, and so n chunks of one byte. With one byte
        // or none there are no cuts and the text is fed whole.
        for (size_t i = 1; i < data.size(); ++i)
            everyByte.push_back(i);
        expectSameRecords(scanChunks(data, everyByte, delimiter).records, whole.records, true, context + " bytewise");
        expectSameRecords(scanChunks(data, everyByte, delimiter, false).records, whole.records, false,
                          context + " records only");
    }
}

// Long inputs exercise the bulk search over whole 16-byte blocks and the
// cancel-poll boundaries, which the short random texts never reach.
TEST(CsvRecordScanner, LongGeneratedTextMatchesTheReference)
{
    std::mt19937 random(7);
    std::string data;
    while (data.size() < 300000) {
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0)
            data += "\"quoted, with \"\" and\r\nbreak\"";
        else if (kind == 1)
            data += random() % 2 ? "\r\n" : "\n";
        else if (kind == 2)
            data += ',';
        else
            data += std::string(random() % 40, static_cast<char>('a' + random() % 26));
    }
    // The reference is not cut to the column limit here. Separating commas and line ends are added
    // equally often, so records stay far below it.
    const auto reference = csvtest::referenceRead(data, ',');
    expectSameRecords(scanWhole(data).records, reference, true, "whole");
    // The cuts lie on and beside multiples of 65536, and the second chunk is a single byte.
    expectSameRecords(scanChunks(data, {65535, 65536, 131073, 200000}).records, reference, true, "chunks");
    expectSameRecords(scanChunks(data, {70001}, ',', false).records, reference, false, "records only");
}
