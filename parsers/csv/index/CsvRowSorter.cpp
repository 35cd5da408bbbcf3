#include "parsers/csv/index/CsvRowSorter.h"

#include "parsers/csv/text/CsvCellNumber.h"
#include "parsers/csv/index/CsvIndexDirectory.h"
#include "parsers/csv/index/CsvLittleEndian.h"
#include "parsers/csv/index/CsvViewRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bso::parsers {

using detail::getLE;
using detail::putLE;

namespace {

// A row in a run file: row, span start, span end, the two keys and the
// text's length (little-endian), then the text.
constexpr size_t kRecordHeadBytes = 44;
// The bytes of a text held in an item's keys.
constexpr size_t kPrefixBytes = 16;
// Bytes a run is written and read in.
constexpr size_t kRunBlockBytes = 256 << 10;

// A number's key: unsigned order of the keys is the order of the numbers
// (reversed when descending); a cell that is no number has the largest key,
// after every number in both directions.
uint64_t numberKey(double value, bool ascending)
{
    constexpr uint64_t kSign = uint64_t(1) << 63;
    if (std::isnan(value))
        return UINT64_MAX;
    if (value == 0)
        value = 0; // -0 and 0 are the same number
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t ordered = (bits & kSign) ? ~bits : (bits | kSign);
    // Both ends stay below the key of non-numbers.
    return ascending ? ordered : ~ordered - 1;
}

// Bytes from..from+7 of the text, big-endian, zeros past its end.
uint64_t textPrefix(std::string_view text, size_t from)
{
    uint64_t prefix = 0;
    for (size_t i = from; i < from + 8; ++i)
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return prefix;
}

} // namespace

// A sorted run in a private temporary file.
struct CsvRowSorter::Run {
    platform::FileHandle file;
    uint64_t bytes = 0;
};

// Reads a run's rows in order, a block at a time.
class CsvRowSorter::RunReader {
public:
    explicit RunReader(Run& run) : run_(run) {}

    // Moves to the next row; false at the end of the run or on a failure
    // (failed() tells).
    bool next()
    {
        if (!ensure(kRecordHeadBytes))
            return false;
        const char* head = buffer_.data() + position_;
        item.row = static_cast<int64_t>(getLE(head, 8));
        item.span.start = getLE(head + 8, 8);
        item.span.end = getLE(head + 16, 8);
        item.key = getLE(head + 24, 8);
        item.key2 = getLE(head + 32, 8);
        item.length = static_cast<uint32_t>(getLE(head + 40, 4));
        if (!ensure(kRecordHeadBytes + item.length))
            return false;
        text.assign(buffer_.data() + position_ + kRecordHeadBytes, item.length);
        position_ += kRecordHeadBytes + item.length;
        return true;
    }
    bool failed() const { return failed_; }

    Item item;
    std::string text;

private:
    // At least `bytes` unread bytes in the buffer; false at the end.
    bool ensure(size_t bytes)
    {
        if (buffer_.size() - position_ >= bytes)
            return true;
        buffer_.erase(0, position_);
        position_ = 0;
        const uint64_t left = run_.bytes - read_;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, std::max(kRunBlockBytes, bytes)));
        if (want == 0)
            return false;
        const size_t kept = buffer_.size();
        buffer_.resize(kept + want);
        size_t got = 0;
        int code = 0;
        if (!platform::readAt(run_.file, read_, buffer_.data() + kept, want, got, code) || got != want) {
            failed_ = true;
            return false;
        }
        read_ += want;
        return buffer_.size() >= bytes;
    }

    Run& run_;
    std::string buffer_;
    size_t position_ = 0;
    uint64_t read_ = 0;
    bool failed_ = false;
};

CsvRowSorter::CsvRowSorter(bool numeric, bool ascending, uint64_t budgetBytes)
    : numeric_(numeric)
    , ascending_(ascending)
    , budget_(std::min(budgetBytes, kMaxBudgetBytes))
{
}

CsvRowSorter::~CsvRowSorter()
{
    runs_.clear(); // closing a run's file frees it: it has no name
    if (!directory_.empty())
        detail::releaseIndexDirectory(directory_);
}

bool CsvRowSorter::fail(const std::string& text)
{
    error_ = text;
    return false;
}

bool CsvRowSorter::less(const Item& a, std::string_view aText, const Item& b, std::string_view bText) const
{
    // A number's key holds the direction; ties go by row in it.
    if (numeric_) {
        if (a.key != b.key)
            return a.key < b.key;
        return ascending_ ? a.row < b.row : a.row > b.row;
    }
    // An empty cell goes after the others in both directions.
    const bool aEmpty = a.length == 0;
    if (aEmpty != (b.length == 0))
        return !aEmpty;
    int order = 0;
    if (a.key != b.key) {
        order = a.key < b.key ? -1 : 1;
    } else if (a.key2 != b.key2) {
        order = a.key2 < b.key2 ? -1 : 1;
    } else {
        // The prefixes hold the first bytes: only what follows is compared.
        const size_t common = std::min(aText.size(), bText.size());
        const int rest = common > kPrefixBytes
            ? std::memcmp(aText.data() + kPrefixBytes, bText.data() + kPrefixBytes, common - kPrefixBytes)
            : 0;
        order = rest != 0 ? rest : (aText.size() < bText.size() ? -1 : (aText.size() > bText.size() ? 1 : 0));
    }
    if (order == 0)
        order = a.row < b.row ? -1 : (a.row > b.row ? 1 : 0);
    return ascending_ ? order < 0 : order > 0;
}

bool CsvRowSorter::add(int64_t row, const CsvRecordSpan& span, std::string_view cell)
{
    if (items_.capacity() == 0)
        items_.reserve(static_cast<size_t>(budget_ / sizeof(Item)) + 1);
    Item item;
    item.row = row;
    item.span = span;
    if (numeric_) {
        item.key = numberKey(detail::cellNumber(cell), ascending_);
    } else {
        item.key = textPrefix(cell, 0);
        item.key2 = textPrefix(cell, 8);
        item.offset = static_cast<uint32_t>(arena_.size());
        item.length = static_cast<uint32_t>(std::min<size_t>(cell.size(), UINT32_MAX));
        arena_.append(cell.data(), item.length);
    }
    items_.push_back(item);
    ++added_;
    if (items_.size() * sizeof(Item) + arena_.size() < budget_)
        return true;
    return spill();
}

void CsvRowSorter::sortBuffer()
{
    const auto text = [this](const Item& item) { return std::string_view(arena_).substr(item.offset, item.length); };
    std::sort(items_.begin(), items_.end(),
              [&](const Item& a, const Item& b) { return less(a, text(a), b, text(b)); });
}

bool CsvRowSorter::spill()
{
    if (items_.empty())
        return true;
    if (directory_.empty()) {
        core::Result<std::string> directory = detail::acquireIndexDirectory();
        if (!directory) {
            error_ = directory.failure().text;
            return false;
        }
        directory_ = directory.value();
    }
    auto run = std::make_unique<Run>();
    std::string path;
    int code = 0;
    run->file = detail::createIndexFile(directory_, "bso_sort_", path, code);
    if (!run->file.isOpen())
        return fail("Failed to create a temporary sort file: " + std::to_string(code));
    sortBuffer();
    std::string block;
    block.reserve(kRunBlockBytes + kRecordHeadBytes);
    const auto flush = [&] {
        if (!platform::writeAt(run->file, run->bytes, block.data(), block.size(), code))
            return fail("Failed to write a temporary sort file: " + std::to_string(code));
        run->bytes += block.size();
        block.clear();
        return true;
    };
    for (const Item& item : items_) {
        char head[kRecordHeadBytes];
        putLE(head, static_cast<uint64_t>(item.row), 8);
        putLE(head + 8, item.span.start, 8);
        putLE(head + 16, item.span.end, 8);
        putLE(head + 24, item.key, 8);
        putLE(head + 32, item.key2, 8);
        putLE(head + 40, item.length, 4);
        block.append(head, kRecordHeadBytes);
        block.append(arena_, item.offset, item.length);
        if (block.size() >= kRunBlockBytes && !flush())
            return false;
    }
    if (!block.empty() && !flush())
        return false;
    // The buffers keep their memory for the next run.
    items_.clear();
    arena_.clear();
    runs_.push_back(std::move(run));
    return true;
}

bool CsvRowSorter::finish(CsvViewRows& out, const std::function<bool()>& cancelled,
                          const std::function<void(double)>& progress)
{
    constexpr size_t kPollRows = 65536;
    const auto poll = [&](size_t done) {
        if (progress && added_ > 0)
            progress(double(done) / double(added_));
        return cancelled && cancelled();
    };
    if (runs_.empty()) {
        sortBuffer();
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i % kPollRows == 0 && poll(i))
                return false;
            if (!out.append({items_[i].row, items_[i].span}))
                return fail(out.error());
        }
        return true;
    }
    if (!spill())
        return false;
    std::vector<std::unique_ptr<RunReader>> readers;
    for (const auto& run : runs_) {
        auto reader = std::make_unique<RunReader>(*run);
        if (reader->next())
            readers.push_back(std::move(reader));
        else if (reader->failed())
            return fail("Failed to read a temporary sort file");
    }
    // The runs' heads in a heap, the least on top.
    const auto after = [this](const RunReader* a, const RunReader* b) { return less(b->item, b->text, a->item, a->text); };
    std::vector<RunReader*> heap;
    for (const auto& reader : readers)
        heap.push_back(reader.get());
    std::make_heap(heap.begin(), heap.end(), after);
    for (size_t merged = 0; !heap.empty(); ++merged) {
        if (merged % kPollRows == 0 && poll(merged))
            return false;
        std::pop_heap(heap.begin(), heap.end(), after);
        RunReader& reader = *heap.back();
        if (!out.append({reader.item.row, reader.item.span}))
            return fail(out.error());
        if (reader.next()) {
            std::push_heap(heap.begin(), heap.end(), after);
        } else {
            if (reader.failed())
                return fail("Failed to read a temporary sort file");
            heap.pop_back();
        }
    }
    return true;
}

} // namespace bso::parsers
