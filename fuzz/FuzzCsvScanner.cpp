// The record scanner fed the same text whole, in chunks of sizes taken from
// the input and byte by byte must report the same records, fields and spans;
// the record counter must number the same records and find the spans of
// those that hold the places it is given.
#include "FuzzInput.h"
#include "parsers/csv/text/CsvRecordSkimmer.h"
#include "parsers/csv/text/CsvRecordScanner.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using bso::parsers::CsvRecordSkimmer;
using bso::parsers::CsvRecordScanner;

constexpr char kDelimiters[] = {',', ';', '\t', '|', '"', '\r'};

struct Scanned {
    std::vector<std::string> events;
    std::vector<CsvRecordSkimmer::Record> records;
    bool operator==(const Scanned&) const = default;
};

Scanned scan(std::string_view text, char delimiter, bool quotes, const std::vector<size_t>& chunks)
{
    Scanned out;
    std::string field;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [&](size_t column, std::string_view fragment, bool isFinal) {
        field.append(fragment);
        if (isFinal) {
            out.events.push_back(std::to_string(column) + ":" + field);
            field.clear();
        }
    };
    callbacks.onRecord = [&](size_t index, size_t start, size_t end) { out.records.push_back({index, start, end}); };
    CsvRecordScanner scanner(delimiter, callbacks, quotes);
    size_t offset = 0, next = 0;
    while (offset < text.size() || offset == 0) {
        const size_t size = next < chunks.size() ? std::min(chunks[next++], text.size() - offset) : text.size() - offset;
        const bool last = offset + size == text.size();
        scanner.feed(text.substr(offset, size), offset, last, {});
        offset += size;
        if (last)
            break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bso::fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.take();
    const char delimiter = kDelimiters[choice % std::size(kDelimiters)];
    const bool quotes = (choice & 0x80) == 0;
    const uint8_t chunkSeed = input.take();
    const std::string_view text = input.rest();

    const Scanned whole = scan(text, delimiter, quotes, {});
    std::vector<size_t> chunks;
    for (size_t i = 0, step = 1 + chunkSeed % 17; i < text.size(); i += step, step = 1 + (step * 7 + chunkSeed) % 23)
        chunks.push_back(step);
    // The first chunk holds the byte-order mark whole, as the callers' do.
    if (!chunks.empty())
        chunks.front() = std::max<size_t>(chunks.front(), 3);
    if (!(scan(text, delimiter, quotes, chunks) == whole))
        std::abort();
    if (!(scan(text, delimiter, quotes, std::vector<size_t>(text.size() + 1, 1)) == whole))
        std::abort();

    // The counter, with a place at every byte that is a '#', against the
    // records the scanner found (records only: no line-end delimiter).
    if (delimiter == '\r')
        return 0;
    std::deque<uint64_t> places;
    std::vector<CsvRecordSkimmer::Record> expected;
    for (const auto& record : whole.records) {
        bool holds = false;
        for (uint64_t p = record.start; p < record.end; ++p)
            holds = holds || text[p] == '#';
        if (holds)
            expected.push_back(record);
    }
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#')
            places.push_back(i);
    CsvRecordSkimmer counter(CsvRecordSkimmer::Simd::Best, quotes);
    std::vector<CsvRecordSkimmer::Record> holding;
    size_t offset = 0;
    for (size_t i = 0; i <= chunks.size(); ++i) {
        const size_t length = i < chunks.size() ? std::min(chunks[i], text.size() - offset) : text.size() - offset;
        std::deque<uint64_t> given;
        while (!places.empty() && places.front() < offset + length) {
            given.push_back(places.front());
            places.pop_front();
        }
        const bool last = offset + length == text.size();
        counter.feed(text.substr(offset, length), offset, last, given, holding);
        offset += length;
        if (last)
            break;
    }
    if (holding != expected || counter.recordsEnded() != whole.records.size())
        std::abort();
    return 0;
}
