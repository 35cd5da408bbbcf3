/*
 * Checks that CsvRecordSkimmer, which is given byte positions and a stride, finds the same records
 * as CsvRecordScanner. byCounter feeds it a text in chunks along with the places to look for, and
 * byScanner and scannerStarts work out the expected answers from the scanner's onRecord calls. The
 * random tests repeat the comparison for each instruction set the machine supports. The last test
 * lets scanner and skimmer take turns on one text, passing their state through position() and
 * resume(). Places are absolute offsets and must be in ascending order.
 */
#include "parsers/csv/text/CsvRecordSkimmer.h"
#include "parsers/csv/text/CsvRecordScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using bso::parsers::CsvRecordSkimmer;
using bso::parsers::CsvRecordScanner;
using Record = CsvRecordSkimmer::Record;
using Simd = CsvRecordSkimmer::Simd;

namespace bso::parsers {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// record type. Without it a failed comparison would show the raw bytes of the records.
void PrintTo(const CsvRecordSkimmer::Record& r, std::ostream* out)
{
    *out << "{" << r.index << ", " << r.start << ", " << r.end << "}";
}
} // namespace bso::parsers

namespace {

// Both sides fill this, so their results compare directly. holding keeps the order of the text;
// records also counts those that hold no place.
struct Counted {
    std::vector<Record> holding;
    uint64_t records = 0;
};

// The records the record scanner finds (records only), and of them those
// that hold a place: what the counter must give.
Counted byScanner(const std::string& text, const std::vector<uint64_t>& places)
{
    Counted out;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [&](size_t index, size_t start, size_t end) {
        ++out.records;
        // The end is exclusive: with a record [2, 4), a place at 4 is on its line end and belongs
        // to no record. any_of adds a record once, however many places it holds.
        const bool holds = std::any_of(places.begin(), places.end(), [&](uint64_t p) { return p >= start && p < end; });
        if (holds)
            out.holding.push_back({index, start, end});
    };
    CsvRecordScanner scanner(',', std::move(callbacks));
    // The whole text in one feed, marked as the last, so a record without a line end at the end of
    // the text is reported too.
    scanner.feed(text, 0, true, {});
    return out;
}

// The counter fed in chunks of the given sizes (the last one takes the
// rest), each with the places that lie before its end, but for those in its
// last `lag` bytes with no quote or line end after them: they come with the
// next chunk, as a literal that straddles two chunks is found with the
// second.
Counted byCounter(const std::string& text, const std::vector<uint64_t>& places, const std::vector<size_t>& chunks,
                  size_t lag = 0, CsvRecordSkimmer::Simd simd = CsvRecordSkimmer::Simd::Best)
{
    Counted out;
    CsvRecordSkimmer counter(simd);
    size_t offset = 0, nextPlace = 0, nextChunk = 0;
    // The body runs before the test, so an empty text still gets one feed marked as the last.
    do {
        // A listed size is cut to what is left of the text. Once the list is used up, the rest
        // goes in one chunk.
        const size_t size
            = nextChunk < chunks.size() ? std::min(chunks[nextChunk++], text.size() - offset) : text.size() - offset;
        const bool last = offset + size == text.size();
        const size_t end = offset + size;
        const size_t tail = last ? end : text.find_last_of("\"\r\n", end - 1);
        // For "ab\ncde" followed by "f" and a lag of 4, end is 6 and the last line end is at 2, so
        // givenEnd is max(2, 3) = 3 and places 3 to 5 wait for the next chunk. Places before a
        // quote or line end cannot wait, because this feed may already end their record.
        const size_t givenEnd
            = last ? end : std::max(end - std::min(lag, size), tail == std::string::npos ? 0 : tail + 1);
        // The queue is new for each chunk, so the counter itself has to remember that a record
        // still open at the chunk's end holds a place.
        std::deque<uint64_t> given;
        while (nextPlace < places.size() && places[nextPlace] < givenEnd)
            given.push_back(places[nextPlace++]);
        counter.feed(std::string_view(text).substr(offset, size), offset, last, given, out.holding);
        offset += size;
    } while (offset < text.size());
    // Read after the last feed, which also ends a record that has no line end.
    out.records = counter.recordsEnded();
    return out;
}

// Walks the text from the front, which gives the ascending order byCounter needs.
std::vector<uint64_t> placesOf(const std::string& text, char mark)
{
    std::vector<uint64_t> places;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == mark)
            places.push_back(i);
    return places;
}

TEST(CsvRecordSkimmer, FindsTheRecordsThatHoldAPlace)
{
    // '#' marks the places; the expected records as (index, start, end).
    struct Case {
        const char* name;
        std::string text;
        std::vector<Record> holding;
        uint64_t records;
    };
    // In the first case the records are [0, 1), [2, 4), [5, 6) and [7, 9); the places at 3 and 8
    // pick those with index 1 and 3. The count at the end of a case includes the records without a
    // place.
    const Case cases[] = {
        {"lines", "h\na#\nb\nc#", {{1, 2, 4}, {3, 7, 9}}, 4},
        {"CR LF and a lone CR", "h\r\na#\rb\r\n#c\r\n", {{1, 3, 5}, {3, 9, 11}}, 4},
        {"a place on a line end is in no record", std::string("h\na\n#"), {{2, 4, 5}}, 3},
        {"quoted line break", "h\n\"a\r\nb#\",c\nd\n", {{1, 2, 11}}, 3},
        {"doubled quotes", "h\n\"a\"\"b\"#,\"\n\"\nz", {{1, 2, 13}}, 3},
        {"a quote in an unquoted field opens a section", "h\nab\"c\nd\"#e\nf", {{1, 2, 11}}, 3},
        {"blank lines are records", "h\n\n\n#\n", {{3, 4, 5}}, 4},
        {"byte-order mark", "\xEF\xBB\xBFh#\na", {{0, 3, 5}}, 2},
        {"open quote at the end", "h\n\"a\nb#", {{1, 2, 7}}, 2},
        {"final CR ends the record", "h\na#\r", {{1, 2, 4}}, 2},
        {"several places in one record", "h\n#a#b#\n", {{1, 2, 7}}, 2},
    };
    for (const Case& c : cases) {
        const std::vector<uint64_t> places = placesOf(c.text, '#');
        for (const size_t chunk : {size_t(1) << 20, size_t(3), size_t(64), size_t(5)}) {
            // One entry per byte is more than enough chunks for any size. The largest size takes
            // each text in one feed, the small ones split quotes and line ends.
            const Counted counted = byCounter(c.text, places, std::vector<size_t>(c.text.size(), chunk));
            EXPECT_EQ(counted.holding, c.holding) << c.name << ", chunks of " << chunk;
            EXPECT_EQ(counted.records, c.records) << c.name << ", chunks of " << chunk;
        }
        // The scanner must agree with the expected records written by hand, since the random tests
        // take its answer as the right one.
        EXPECT_EQ(byScanner(c.text, places).holding, c.holding) << c.name << " (scanner)";
    }
}

TEST(CsvRecordSkimmer, AgreesWithTheRecordScannerOnRandomText)
{
    // Text rich in quotes and line ends, cut at random into chunks that
    // split blocks, CR LF pairs and doubled quotes anywhere.
    std::mt19937 random(7);
    const std::string alphabet[] = {"a", "b", ",", "\"", "\"\"", "\r", "\n", "\r\n", "\xC3\xA9", "xyzxyzxyz"};
    for (int round = 0; round < 300; ++round) {
        std::string text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
        const size_t pieces = 1 + random() % 200;
        for (size_t i = 0; i < pieces; ++i)
            text += alphabet[random() % std::size(alphabet)];
        std::vector<uint64_t> places;
        // Places fall on any byte, including quotes, line ends and the byte-order mark, so those
        // that lie in no record are tried as well.
        for (size_t i = 0; i < text.size(); ++i)
            if (random() % 9 == 0)
                places.push_back(i);
        std::vector<size_t> chunks;
        // The first chunk has at least three bytes, so a byte-order mark arrives in one piece.
        // Later chunks can be a single byte.
        chunks.push_back(3 + random() % 130);
        while (chunks.size() < 40)
            chunks.push_back(1 + random() % 130);
        const Counted expected = byScanner(text, places);
        const size_t lag = random() % 4;
        // Text, places, chunks and lag are the same for each instruction set, so a failure in only
        // one of them points to its own code path.
        for (const Simd simd : {Simd::Scalar, Simd::Sse2, Simd::Avx2, Simd::Avx512}) {
            if (!CsvRecordSkimmer::supports(simd))
                continue;
            const Counted counted = byCounter(text, places, chunks, lag, simd);
            ASSERT_EQ(counted.holding, expected.holding) << "round " << round << ", instruction set " << int(simd);
            ASSERT_EQ(counted.records, expected.records) << "round " << round << ", instruction set " << int(simd);
        }
    }
}

// Text rich in quotes and line ends, `round` picking it.
std::string randomText(std::mt19937& random, int round)
{
    const std::string alphabet[] = {"a", "b", ",", "\"", "\"\"", "\r", "\n", "\r\n", "\xC3\xA9", "xyzxyzxyz"};
    // Rounds 0, 7, 14 and so on begin with a byte-order mark; the rest of the text depends on the
    // generator alone.
    std::string text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const size_t pieces = 1 + random() % 300;
    for (size_t i = 0; i < pieces; ++i)
        text += alphabet[random() % std::size(alphabet)];
    return text;
}

// The starts of records first, first + stride, ... as the scanner finds
// them, and how many records there are.
std::pair<std::vector<uint64_t>, uint64_t> scannerStarts(const std::string& text, uint64_t first, uint64_t stride)
{
    std::vector<uint64_t> starts;
    uint64_t records = 0;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onRecord = [&](size_t index, size_t start, size_t) {
        ++records;
        // index >= first is tested before the subtraction, which is unsigned and would wrap. With
        // first 2 and stride 3 the records 2, 5 and 8 are taken.
        if (index >= first && (index - first) % stride == 0)
            starts.push_back(start);
    };
    CsvRecordScanner scanner(',', std::move(callbacks));
    scanner.feed(text, 0, true, {});
    return {starts, records};
}

TEST(CsvRecordSkimmer, NotesWhereEveryStrideRecordStarts)
{
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomText(random, round);
        const uint64_t first = 1 + random() % 5, stride = 1 + random() % 4;
        for (const Simd simd : {Simd::Scalar, Simd::Sse2, Simd::Avx2, Simd::Avx512}) {
            if (!CsvRecordSkimmer::supports(simd))
                continue;
            CsvRecordSkimmer skimmer(simd);
            // Set before the first feed, so that no record has passed when the marking begins.
            skimmer.markEvery(first, stride);
            std::vector<uint64_t> starts;
            // Stays empty, as this test looks at the marks only; feed needs the two lists all the
            // same.
            std::deque<uint64_t> places;
            std::vector<Record> holding;
            size_t offset = 0;
            // The loop has no condition and ends at the chunk that reaches the text's end. Each
            // later size is at least 1, so the offset moves on until then.
            for (size_t size = 3 + random() % 130;; size = 1 + random() % 130) {
                size = std::min(size, text.size() - offset);
                const bool last = offset + size == text.size();
                skimmer.feed(std::string_view(text).substr(offset, size), offset, last, places, holding);
                // Collected after each feed into one list, which has to come out in the order of
                // the text to equal the scanner's.
                skimmer.takeEndedMarks(starts);
                offset += size;
                if (last)
                    break;
            }
            const auto [expected, records] = scannerStarts(text, first, stride);
            ASSERT_EQ(starts, expected) << "round " << round << ", instruction set " << int(simd);
            ASSERT_EQ(skimmer.recordsEnded(), records) << "round " << round;
        }
    }
}

TEST(CsvRecordSkimmer, TakesOverFromTheScannerAndHandsBackAnywhere)
{
    // The chunks go at random to the scanner or the skimmer, which hand
    // over where they stand: together they find the scanner's records.
    std::mt19937 random(13);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(random, round);
        std::vector<uint64_t> starts;
        CsvRecordScanner::Callbacks callbacks;
        callbacks.onRecord = [&](size_t, size_t start, size_t) { starts.push_back(start); };
        CsvRecordScanner scanner(',', std::move(callbacks));
        CsvRecordSkimmer skimmer;
        std::deque<uint64_t> places;
        std::vector<Record> holding;
        bool skimming = false;
        size_t offset = 0;
        // The last byte fed so far, whichever side took it. scanner.resume() gets it with the
        // position, because a handover can fall between a CR and its LF.
        char lastByte = '\n';
        // The first chunk is the scanner's: it decides on the byte-order mark.
        for (size_t size = 3 + random() % 40; offset < text.size() || offset == 0; size = 1 + random() % 40) {
            size = std::min(size, text.size() - offset);
            const bool last = offset + size == text.size();
            const bool skim = offset > 0 && random() % 2 == 0;
            // State is handed over only when the side changes; on a run of chunks for the same
            // side, each object goes on from its own state.
            if (skim && !skimming) {
                skimmer.resume(scanner.position(offset));
                // Marks each record from the one that is open now. Its start may lie in a chunk
                // the scanner read, but the scanner has not reported it, since onRecord comes when
                // a record ends.
                skimmer.markEvery(skimmer.recordsEnded(), 1);
            } else if (!skim && skimming) {
                // From here the scanner's callback adds the starts again, beginning with the
                // record that is open at the handover.
                skimmer.stopMarking();
                scanner.resume(skimmer.position(), offset, lastByte);
            }
            skimming = skim;
            const std::string_view chunk = std::string_view(text).substr(offset, size);
            if (skim) {
                skimmer.feed(chunk, offset, last, places, holding);
                skimmer.takeEndedMarks(starts);
            } else {
                scanner.feed(chunk, offset, last, {});
            }
            if (!chunk.empty())
                lastByte = chunk.back();
            offset += size;
            if (last)
                break;
        }
        // First 0 and stride 1 select all records, so a start lost or added twice at a handover
        // shows up as a difference.
        const auto [expected, records] = scannerStarts(text, 0, 1);
        ASSERT_EQ(starts, expected) << "round " << round;
    }
}

} // namespace
