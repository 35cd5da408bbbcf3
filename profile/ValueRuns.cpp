/*
 * Writes a table's entries, in a given order, as runs of header and text, and reads values back
 * through cursors with one interface, so their user need not know whether values come from memory
 * or from the file. RunFile appends each run at end_ and remembers its span. A reader keeps its
 * own offset and buffer over one span, so several can take turns on the same handle.
 */
#include "profile/ValueRuns.h"

#include "platform/ProcessInfo.h"
#include "platform/TempStorage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace bso::profile {

namespace {

// encodeHeader() and RunReader::next() must agree on the layout: size at 0, four zero bytes at 4,
// count at 8, number at 16.
constexpr size_t kHeaderBytes = 24;
constexpr size_t kWriteBufferBytes = size_t(1) << 20;
constexpr int kCreateAttempts = 5;
constexpr const char* kFilePrefix = "brisolo-profile-";

// Shared by the whole process and atomic, so files made at the same time on different threads get
// different names.
std::atomic<uint64_t> fileCounter{0};

core::Failure ioFailure(const char* what, int code)
{
    return {core::FailureKind::Io,
            std::string(what) + " the column profile's temporary file (system error " + std::to_string(code) + ")"};
}

void encodeHeader(char* out, uint32_t size, uint64_t count, double number)
{
    const uint32_t reserved = 0;
    std::memcpy(out, &size, 4);
    std::memcpy(out + 4, &reserved, 4);
    std::memcpy(out + 8, &count, 8);
    std::memcpy(out + 16, &number, 8);
}

class TableCursor final : public ValueCursor {
public:
    TableCursor(const ValueTable& table, std::vector<uint32_t> order) : table_(table), order_(std::move(order)) {}

    core::Result<bool> next(ValueRecord& record) override
    {
        if (at_ == order_.size())
            return false;
        const ValueTable::Entry& entry = table_.entry(order_[at_++]);
        record.text.assign(entry.text(), entry.size);
        record.count = entry.count;
        record.number = entry.number;
        return true;
    }

private:
    const ValueTable& table_;
    std::vector<uint32_t> order_;
    size_t at_ = 0;
};

// Reads one run through a buffer; a text longer than the buffer is read
// through it in turns.
class RunReader final : public ValueCursor {
public:
    // The buffer is no larger than the run and no smaller than a header: a run of 100 bytes takes
    // 100 even when far more is offered, and an offer of 0 still gives 24, so a refill can move
    // on.
    RunReader(const platform::FileHandle& file, uint64_t begin, uint64_t end, size_t bufferBytes)
        : file_(file), next_(begin), end_(end),
          buffer_(std::max(kHeaderBytes, static_cast<size_t>(std::min<uint64_t>(end - begin, bufferBytes))))
    {
    }

    core::Result<bool> next(ValueRecord& record) override
    {
        // Both tests are needed: after the last read from the file, values may still wait in the
        // buffer.
        if (next_ == end_ && at_ == held_)
            return false;
        char header[kHeaderBytes];
        if (core::Failure failed = take(header, kHeaderBytes); failed.failed())
            return failed;
        uint32_t size = 0;
        std::memcpy(&size, header, 4);
        std::memcpy(&record.count, header + 8, 8);
        std::memcpy(&record.number, header + 16, 8);
        record.text.resize(size);
        // An empty text asks for 0 bytes and returns without a refill, which at the last value of
        // a run would find nothing left and fail.
        if (core::Failure failed = take(record.text.data(), size); failed.failed())
            return failed;
        return true;
    }

private:
    core::Failure take(char* out, size_t bytes)
    {
        // A header or text may straddle two reads: with 10 bytes held and 24 wanted, 10 are
        // copied, the buffer is refilled and the other 14 follow.
        while (bytes > 0) {
            if (at_ == held_) {
                if (core::Failure failed = refill(); failed.failed())
                    return failed;
            }
            const size_t part = std::min(bytes, held_ - at_);
            std::memcpy(out, buffer_.data() + at_, part);
            at_ += part;
            out += part;
            bytes -= part;
        }
        return {};
    }

    core::Failure refill()
    {
        // Cut at the run's end, so the bytes of the run behind it are not taken for values of this
        // one.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), end_ - next_));
        if (want == 0)
            return {core::FailureKind::Io, "The column profile's temporary file ends inside a value"};
        size_t got = 0;
        int code = 0;
        if (!platform::readAt(file_, next_, buffer_.data(), want, got, code))
            return ioFailure("Cannot read", code);
        if (got != want)
            return {core::FailureKind::Io, "The column profile's temporary file is shorter than written"};
        // The offset moves only after a full read, so next_ is where the unread part of the run
        // begins.
        next_ += got;
        at_ = 0;
        held_ = got;
        return {};
    }

    const platform::FileHandle& file_;
    uint64_t next_;
    const uint64_t end_;
    std::vector<char> buffer_;
    size_t at_ = 0;
    size_t held_ = 0;
};

} // namespace

std::unique_ptr<ValueCursor> tableCursor(const ValueTable& table, std::vector<uint32_t> order)
{
    return std::make_unique<TableCursor>(table, std::move(order));
}

RunFile::RunFile(platform::FileHandle file) : file_(std::move(file)) {}

RunFile::~RunFile() = default;

core::Result<std::unique_ptr<RunFile>> RunFile::create()
{
    const std::string directory = platform::temporaryDirectory();
    if (directory.empty())
        return core::Failure{core::FailureKind::Io, "The system names no temporary directory for the column profile"};
    int code = 0;
    // Each attempt draws a new number and so tries another name; the code of the last attempt goes
    // into the failure.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string path = directory + platform::kPathSeparator + kFilePrefix +
                                 std::to_string(platform::processId()) + "-" + std::to_string(fileCounter++) + ".bin";
        platform::FileHandle file = platform::createPrivateTemporaryFile(path, code);
        // The constructor is private, out of reach for std::make_unique.
        if (file.isOpen())
            return std::unique_ptr<RunFile>(new RunFile(std::move(file)));
        // Only a name already taken is worth another try.
        if (!platform::isNameTaken(code))
            break;
    }
    return ioFailure("Cannot create", code);
}

// runs_ and end_ change only after the last flush succeeded. A failed write therefore leaves the
// earlier runs readable and adds no span for the broken one.
core::Failure RunFile::write(const ValueTable& table, const std::vector<uint32_t>& order)
{
    std::vector<char> buffer;
    buffer.reserve(kWriteBufferBytes);
    const uint64_t begin = end_;
    uint64_t at = end_;
    int code = 0;
    const auto flush = [&]() {
        if (!buffer.empty() && !platform::writeAt(file_, at, buffer.data(), buffer.size(), code))
            return false;
        at += buffer.size();
        buffer.clear();
        return true;
    };
    for (const uint32_t index : order) {
        const ValueTable::Entry& entry = table.entry(index);
        char header[kHeaderBytes];
        encodeHeader(header, entry.size, entry.count, entry.number);
        if (buffer.size() + kHeaderBytes + entry.size > kWriteBufferBytes && !flush())
            return ioFailure("Cannot write", code);
        buffer.insert(buffer.end(), header, header + kHeaderBytes);
        // The header just buffered must reach the file before its text, hence the second flush; it
        // also moves `at` to where the text begins.
        if (entry.size > kWriteBufferBytes) {
            // A long text goes straight from the table.
            if (!flush() || !platform::writeAt(file_, at, entry.text(), entry.size, code))
                return ioFailure("Cannot write", code);
            at += entry.size;
            continue;
        }
        buffer.insert(buffer.end(), entry.text(), entry.text() + entry.size);
    }
    if (!flush())
        return ioFailure("Cannot write", code);
    // An empty order gives a span with equal ends, whose reader answers false at once.
    runs_.push_back({begin, at});
    end_ = at;
    return {};
}

std::unique_ptr<ValueCursor> RunFile::reader(size_t run, size_t bufferBytes) const
{
    return std::make_unique<RunReader>(file_, runs_[run].begin, runs_[run].end, bufferBytes);
}

} // namespace bso::profile
