#include "parsers/csv/index/CsvRecordIndex.h"

#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"
#include "platform/ProcessInfo.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using bso::parsers::CsvRecordIndex;
using bso::parsers::CsvRecordSpan;

namespace {

// A file whose data records are 3 bytes each (two of content, then a line
// end) from byte 10 on, and a finder that scans it as the source would.
constexpr uint64_t kFirstRecord = 10;

CsvRecordSpan spanOf(uint64_t record)
{
    return {kFirstRecord + 3 * record, kFirstRecord + 3 * record + 2};
}

struct StrideFile {
    uint64_t records;
    // What the finder was asked: where it started and for how many.
    std::vector<std::pair<uint64_t, size_t>> asked;

    CsvRecordIndex::SpanFinder finder()
    {
        return [this](uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans) {
            asked.emplace_back(start, count);
            for (uint64_t r = (start - kFirstRecord) / 3; r < records && count > 0; ++r, --count)
                spans.push_back(spanOf(r));
            return bso::core::Failure{};
        };
    }
};

// The index file has no name once created; the process still reaches it
// through its open descriptor.
std::string fileBytes(const CsvRecordIndex& index)
{
    const std::string target = index.filePath() + " (deleted)";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == target) {
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    ADD_FAILURE() << "no open descriptor for " << target;
    return {};
}

uint64_t le(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

// Points the temporary folder at a private directory for one test.
class PrivateTmpDir {
public:
    size_t entries() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(scratch.path()), {}));
    }
    const std::filesystem::path& path() const { return scratch.path(); }

private:
    csvtest::ScratchDir scratch;
    bsotest::TemporaryFolderSwitch switched{scratch.path().string()};
};

// The names in a folder (the index files keep theirs on Windows).
[[maybe_unused]] std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Another process of this program's: it runs (doing nothing) until ended,
// and then its id names no process (until the system gives the id out again).
class OtherProcess {
public:
    OtherProcess()
    {
#ifdef _WIN32
        // This test program again, held before it starts running.
        wchar_t self[MAX_PATH];
        if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
            return;
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                           &startup, &process)) {
            CloseHandle(process.hThread);
            handle_ = process.hProcess;
            id_ = process.dwProcessId;
        }
#else
        id_ = ::fork();
        if (id_ == 0) {
            for (;;)
                ::pause();
        }
#endif
    }
    ~OtherProcess() { end(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Its id, or -1 when it could not be started.
    int64_t id() const { return id_ > 0 ? id_ : -1; }

    // Ends it and waits until the system has let its id go.
    void end()
    {
#ifdef _WIN32
        if (handle_ == nullptr)
            return;
        TerminateProcess(handle_, 0);
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_); // the last handle: the id names no process now
        handle_ = nullptr;
#else
        if (id_ <= 0 || ended_)
            return;
        ::kill(static_cast<pid_t>(id_), SIGKILL);
        ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
        ended_ = true;
#endif
    }

private:
    int64_t id_ = -1;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
#else
    bool ended_ = false;
#endif
};

} // namespace

TEST(CsvRecordIndex, WritesOneOffsetPerBlockAndTheHeaderOnFlush)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the index file is open to no one else, so its bytes cannot be read beside it "
                    "(and there is no /proc/self/fd to reach its handle)";
#endif
    const csvtest::IndexLayoutInForce layout({4, 0, 0, 3}); // blocks of 4, offsets written 3 at a time
    CsvRecordIndex index;
    ASSERT_TRUE(index.init()) << index.error();
    EXPECT_FALSE(std::filesystem::exists(index.filePath())); // nameless from the start
    EXPECT_EQ(fileBytes(index).size(), 64u);

    for (uint64_t r = 0; r < 8; ++r)
        ASSERT_TRUE(index.appendSpan(spanOf(r).start, spanOf(r).end));
    EXPECT_EQ(fileBytes(index).size(), 64u);
    ASSERT_TRUE(index.appendSpan(spanOf(8).start, spanOf(8).end)); // the third block begins
    std::string bytes = fileBytes(index);
    ASSERT_EQ(bytes.size(), 64u + 3 * 8);
    for (uint64_t block = 0; block < 3; ++block)
        EXPECT_EQ(le(bytes, 64 + 8 * block, 8), spanOf(4 * block).start) << block;
    EXPECT_EQ(le(bytes, 32, 8), 0u); // the header waits for a flush

    for (uint64_t r = 9; r < 13; ++r)
        ASSERT_TRUE(index.appendSpan(spanOf(r).start, spanOf(r).end));
    index.setHeaderByteSpan(0, 9);
    index.setMetadata(7, '\t', true);
    ASSERT_TRUE(index.markComplete());
    bytes = fileBytes(index);
    ASSERT_EQ(bytes.size(), 64u + 4 * 8);
    EXPECT_EQ(index.fileBytes(), bytes.size());
    EXPECT_EQ(le(bytes, 64 + 8 * 3, 8), spanOf(12).start);
    EXPECT_EQ(bytes.substr(0, 8), "BSOCSV01");
    EXPECT_EQ(le(bytes, 8, 4), 64u);
    EXPECT_EQ(le(bytes, 12, 4), 2u);
    EXPECT_EQ(le(bytes, 16, 8), 0u);
    EXPECT_EQ(le(bytes, 24, 8), 9u);
    EXPECT_EQ(le(bytes, 32, 8), 13u);
    EXPECT_EQ(le(bytes, 40, 4), 7u);
    EXPECT_EQ(bytes[44], '\t');
    EXPECT_EQ(bytes[45], 1);
    EXPECT_EQ(bytes[46], 1);
    EXPECT_EQ(le(bytes, 47, 4), 4u);
    EXPECT_EQ(bytes.substr(51, 13), std::string(13, '\0'));
    EXPECT_TRUE(index.isComplete());
}

TEST(CsvRecordIndex, HeaderDecodesOnlyWhatItsEncoderWrote)
{
    using bso::parsers::CsvIndexHeader;
    CsvIndexHeader written;
    written.dataRecordCount = 123456789;
    written.columnCount = 7;
    written.delimiter = ';';
    written.complete = 1;
    written.recordsPerBlock = 5;
    std::string bytes(CsvRecordIndex::kHeaderBytes, '\0');
    bso::parsers::detail::encodeIndexHeader(written, bytes.data());
    const auto read = bso::parsers::detail::decodeIndexHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dataRecordCount, 123456789u);
    EXPECT_EQ(read->columnCount, 7u);
    EXPECT_EQ(read->delimiter, ';');
    EXPECT_EQ(read->complete, 1);
    EXPECT_EQ(read->recordsPerBlock, 5u);

    struct Damage {
        const char* what;
        size_t offset;
        char value;
    };
    for (const Damage& d : {Damage{"magic", 0, 'X'}, Damage{"header size", 8, 63}, Damage{"version", 12, 1},
                            Damage{"records per block", 47, 0}}) {
        std::string damaged = bytes;
        damaged[d.offset] = d.value;
        EXPECT_FALSE(bso::parsers::detail::decodeIndexHeader(damaged.data(), damaged.size())) << d.what;
    }
    EXPECT_FALSE(bso::parsers::detail::decodeIndexHeader(bytes.data(), bytes.size() - 1)) << "a short header";
}

// 1,000 records in blocks of 16; the offsets of the first 4 blocks stay in
// memory, later ones are written 3 at a time and read back 2 at a time.
class CsvRecordIndexBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        index.setSpanFinder(file.finder());
        ASSERT_TRUE(index.init());
        for (uint64_t r = 0; r < file.records; ++r)
            ASSERT_TRUE(index.appendSpan(spanOf(r).start, spanOf(r).end));
    }

    const csvtest::IndexLayoutInForce layout{{16, 4, 2, 3}};
    StrideFile file{1000, {}};
    CsvRecordIndex index;
};

TEST_F(CsvRecordIndexBlocks, FindsSpansAgainFromTheBlockStarts)
{

    // Reads before completion see the offsets still buffered; each finds
    // its block from the block's start, and no further than its end.
    for (const uint64_t r : {0u, 15u, 16u, 63u, 64u, 500u, 999u, 200u, 993u}) {
        const auto span = index.readSpan(int64_t(r));
        ASSERT_TRUE(span.has_value()) << r << ": " << index.error();
        EXPECT_EQ(span->start, spanOf(r).start) << r;
        EXPECT_EQ(span->end, spanOf(r).end) << r;
        ASSERT_FALSE(file.asked.empty());
        EXPECT_EQ(file.asked.back().first, spanOf(r / 16 * 16).start) << r;
        EXPECT_EQ(file.asked.back().second, std::min<uint64_t>(16, file.records - r / 16 * 16)) << r;
    }
    const size_t asked = file.asked.size();
    EXPECT_EQ(index.readSpan(998)->start, spanOf(998).start); // the block last found is kept
    EXPECT_EQ(file.asked.size(), asked);

    const auto page = index.readSpans(100, 40);
    ASSERT_EQ(page.size(), 40u);
    for (size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(page[i].start, spanOf(100 + i).start) << i;
    EXPECT_EQ(file.asked.back(), std::make_pair(spanOf(96).start, size_t(48))); // to the end of the last block

    const auto tail = index.readSpans(990, 20); // runs past the end: short
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail.back().end, spanOf(999).end);
    for (const int64_t r : {int64_t(-1), int64_t(file.records)}) {
        EXPECT_FALSE(index.readSpan(r).has_value());
        EXPECT_FALSE(index.hasFailed());
    }
}

TEST_F(CsvRecordIndexBlocks, FindsTheRecordThatHoldsAPlace)
{
    ASSERT_TRUE(index.markComplete());

    using Lookup = CsvRecordIndex::Lookup;
    struct Case {
        uint64_t place;
        Lookup lookup;
        int64_t record;
    };
    for (const Case& c : {
             Case{kFirstRecord - 1, Lookup::NoRecord, 0}, // the header
             Case{kFirstRecord, Lookup::Found, 0},
             Case{kFirstRecord + 1, Lookup::Found, 0},
             Case{kFirstRecord + 2, Lookup::NoRecord, 0}, // a line end
             Case{spanOf(64).start + 1, Lookup::Found, 64}, // offsets from the file
             Case{spanOf(63).start, Lookup::Found, 63},
             Case{spanOf(700).start, Lookup::Found, 700},
             Case{spanOf(999).start + 1, Lookup::Found, 999},
             Case{spanOf(999).end, Lookup::NoRecord, 0},
             Case{uint64_t(1) << 40, Lookup::NoRecord, 0},
         }) {
        int64_t record = -1;
        bso::parsers::CsvRecordSpan span;
        ASSERT_EQ(index.findRecordAt(c.place, record, span), c.lookup) << c.place;
        if (c.lookup != Lookup::Found)
            continue;
        EXPECT_EQ(record, c.record) << c.place;
        EXPECT_EQ(span.start, spanOf(uint64_t(c.record)).start) << c.place;
        EXPECT_EQ(span.end, spanOf(uint64_t(c.record)).end) << c.place;
    }
}

// Records counted in batches, with only the starts of the records that
// begin a block, between records appended one by one: the same index.
TEST(CsvRecordIndex, CountedRecordsMakeTheSameIndex)
{
    const csvtest::IndexLayoutInForce layout({16, 4, 2, 3});
    StrideFile file{1000, {}};
    CsvRecordIndex index;
    index.setSpanFinder(file.finder());
    ASSERT_TRUE(index.init());
    uint64_t record = 0;
    for (const uint64_t batch : {5, 11, 40, 1, 300, 0, 17}) {
        std::vector<uint64_t> starts;
        for (uint64_t r = index.nextBlockRecord(); r < record + batch; r += index.recordsPerBlock())
            starts.push_back(spanOf(r).start);
        ASSERT_TRUE(index.appendCounted(record + batch, starts)) << index.error();
        record += batch;
        for (const uint64_t end = record + 3; record < end; ++record)
            ASSERT_TRUE(index.appendSpan(spanOf(record).start, spanOf(record).end));
    }
    for (; record < file.records; ++record)
        ASSERT_TRUE(index.appendSpan(spanOf(record).start, spanOf(record).end));
    ASSERT_TRUE(index.markComplete());
    const auto spans = index.readSpans(0, file.records);
    ASSERT_EQ(spans.size(), file.records) << index.error();
    for (uint64_t r = 0; r < file.records; ++r)
        ASSERT_EQ(spans[r].start, spanOf(r).start) << r;

    struct Case {
        const char* what;
        uint64_t count;
        std::vector<uint64_t> starts;
        const char* error;
    };
    for (const Case& c : {Case{"a start missing", 40, {spanOf(16).start}, "Block start missing"},
                          Case{"one too many", 10, {spanOf(0).start}, "Block start past the records counted"},
                          Case{"out of order", 40, {spanOf(0).start, spanOf(16).start}, "Record span out of order"},
                          Case{"a count that goes back", 0, {}, "Record count went back"}}) {
        CsvRecordIndex refusing;
        ASSERT_TRUE(refusing.init());
        ASSERT_TRUE(refusing.appendSpan(spanOf(0).start, spanOf(0).end));
        ASSERT_TRUE(refusing.appendSpan(spanOf(1).start, spanOf(1).end));
        EXPECT_FALSE(refusing.appendCounted(c.count, c.starts)) << c.what;
        EXPECT_EQ(refusing.error(), c.error) << c.what;
        EXPECT_TRUE(refusing.hasFailed()) << c.what;
    }
}

// Spans found again are trusted only where they agree with the offsets the
// index holds; a finder that cannot read the file passes its reason on.
TEST(CsvRecordIndex, RefusesSpansThatDisagreeWithIt)
{
    const csvtest::IndexLayoutInForce layout({4, 0, 0, 0});
    struct Case {
        const char* what;
        CsvRecordIndex::SpanFinder finder;
        const char* error;
    };
    StrideFile file{12, {}};
    const auto shifted = [&file](uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans) {
        return file.finder()(start + 3, count, spans);
    };
    const auto skipping = [&file](uint64_t start, size_t count, std::vector<CsvRecordSpan>& spans) {
        const bso::core::Failure found = file.finder()(start, count + 1, spans);
        spans.erase(spans.begin() + 1); // a record the index counted is missing
        return found;
    };
    const auto failing = [](uint64_t, size_t, std::vector<CsvRecordSpan>&) {
        return bso::core::Failure{bso::core::FailureKind::Io, "Failed to read requested bytes from source file"};
    };
    for (const Case& c : {Case{"shifted", shifted, "Index does not match the file"},
                          Case{"skipping", skipping, "Index does not match the file"},
                          Case{"failing", failing, "Failed to read requested bytes from source file"},
                          Case{"none", nullptr, "Index has no way to find spans"}}) {
        CsvRecordIndex index;
        index.setSpanFinder(c.finder);
        ASSERT_TRUE(index.init());
        for (uint64_t r = 0; r < file.records; ++r)
            ASSERT_TRUE(index.appendSpan(spanOf(r).start, spanOf(r).end));
        EXPECT_TRUE(index.readSpans(0, 8).empty()) << c.what;
        EXPECT_EQ(index.error(), c.error) << c.what;
        EXPECT_FALSE(index.hasFailed()) << c.what; // the index itself is sound
    }
}

TEST(CsvRecordIndex, RefusalsAndRecovery)
{
    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    EXPECT_FALSE(index.appendSpan(10, 5));
    EXPECT_EQ(index.error(), "Inverted record span");
    EXPECT_FALSE(index.hasFailed());
    EXPECT_TRUE(index.appendSpan(5, 10));
    EXPECT_FALSE(index.appendSpan(9, 12));
    EXPECT_EQ(index.error(), "Record span out of order");
    EXPECT_EQ(index.dataRecordCount(), 1u);

    CsvRecordIndex moved(std::move(index));
    EXPECT_EQ(moved.dataRecordCount(), 1u);
    EXPECT_TRUE(index.hasFailed());
    EXPECT_FALSE(index.appendSpan(1, 2));
    EXPECT_EQ(index.error(), "Index has failed");
    EXPECT_FALSE(index.readSpan(0).has_value());
    EXPECT_TRUE(index.init()); // a new init brings the moved-from index back
    EXPECT_EQ(index.dataRecordCount(), 0u);
    EXPECT_TRUE(index.appendSpan(1, 2));
}

TEST(CsvRecordIndex, SharesOneDirectoryAndLeavesNothingBehind)
{
    PrivateTmpDir tmp;
    {
        auto first = std::make_unique<CsvRecordIndex>();
        CsvRecordIndex second;
        ASSERT_TRUE(first->init());
        ASSERT_TRUE(second.init());
        const auto directory = std::filesystem::path(first->filePath()).parent_path();
        EXPECT_EQ(directory, std::filesystem::path(second.filePath()).parent_path());
        EXPECT_EQ(directory.parent_path(), tmp.path());
        EXPECT_EQ(directory.filename().string().rfind("bso_idx_", 0), 0u);
        [[maybe_unused]] const auto name = [](const CsvRecordIndex& index) {
            return std::filesystem::path(index.filePath()).filename().string();
        };
#ifdef _WIN32
        // The files keep their names until they are closed.
        EXPECT_EQ(namesIn(directory), (std::set<std::string>{name(*first), name(second)}));
#else
        EXPECT_TRUE(std::filesystem::is_empty(directory)); // the files have no names
#endif
        first.reset();
        EXPECT_TRUE(std::filesystem::exists(directory));
        // Starting over keeps the directory and gives a new file.
        const std::string before = second.filePath();
        ASSERT_TRUE(second.init());
        EXPECT_NE(second.filePath(), before);
#ifdef _WIN32
        EXPECT_EQ(namesIn(directory), std::set<std::string>{name(second)}); // the others went with their handles
#endif
        EXPECT_EQ(tmp.entries(), 1u);
    }
    EXPECT_EQ(tmp.entries(), 0u);
}

// A killed process leaves its empty index directory behind: the next
// directory made sweeps those of processes that are gone, and only those.
TEST(CsvRecordIndex, SweepsTheDirectoriesOfProcessesThatAreGone)
{
    PrivateTmpDir tmp;
    OtherProcess ended;
    OtherProcess running;
    ASSERT_GT(ended.id(), 0);
    ASSERT_GT(running.id(), 0);
    ended.end();
    const int64_t child = ended.id(); // its id now names no process
    const std::string gone = "bso_idx_" + std::to_string(child) + "_77";
    // An earlier process with our id.
    const std::string reused = "bso_idx_" + std::to_string(bso::platform::processId()) + "_1";
    const std::string live = "bso_idx_" + std::to_string(running.id()) + "_5";
    const std::string notOurs = "bso_idx_notes";
    const std::string keptFull = "bso_idx_" + std::to_string(child) + "_78";
    for (const std::string& name : {gone, reused, live, notOurs, keptFull})
        std::filesystem::create_directory(tmp.path() / name);
    std::ofstream(tmp.path() / keptFull / "left.bin") << "x";

    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    const auto exists = [&](const std::string& name) { return std::filesystem::exists(tmp.path() / name); };
    EXPECT_FALSE(exists(gone));
    EXPECT_FALSE(exists(reused));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(notOurs));
    EXPECT_TRUE(exists(keptFull)); // not empty: not ours to judge
    std::filesystem::remove_all(tmp.path() / keptFull);
    for (const std::string& name : {live, notOurs})
        std::filesystem::remove(tmp.path() / name);
}

// Indexing stops with a clear message before the temporary folder runs out
// of room (here: a floor above any free space there is), and an index does
// not start below it.
TEST(CsvRecordIndex, StopsBeforeTheTemporaryFolderFillsUp)
{
    struct Floor {
        ~Floor() { CsvRecordIndex::setFreeSpaceFloorForTesting(0); }
    } floor;
    const csvtest::IndexLayoutInForce layout({1, 0, 0, 1}); // every record is a block, written at once
    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    CsvRecordIndex::setFreeSpaceFloorForTesting(uint64_t(1) << 62);
    EXPECT_FALSE(index.appendSpan(0, 9));
    EXPECT_NE(index.error().find("the temporary folder has less than"), std::string::npos) << index.error();
    EXPECT_TRUE(index.hasFailed());

    CsvRecordIndex late;
    EXPECT_FALSE(late.init());
    EXPECT_NE(late.error().find("the temporary folder has less than"), std::string::npos) << late.error();
    csvtest::ScratchDir dir;
    bso::parsers::CsvFileSource source(0);
    EXPECT_FALSE(source.open(dir.write("rows.csv", csvtest::narrowRows(2000)), 0));
    EXPECT_NE(source.error().find("the temporary folder has less than"), std::string::npos) << source.error();
}

TEST(CsvRecordIndex, ReportsAnUnusableTempDirectory)
{
    PrivateTmpDir tmp;
    const std::string blocker = (tmp.path() / "file").string();
    std::ofstream(blocker) << "x";
    bsotest::TemporaryFolderSwitch::set(blocker); // a file, not a directory
    CsvRecordIndex index;
    EXPECT_FALSE(index.init());
#ifdef _WIN32
    EXPECT_EQ(index.error(), "Failed to create index directory: 3"); // ERROR_PATH_NOT_FOUND
#else
    EXPECT_EQ(index.error(), "Failed to create index directory: 20"); // ENOTDIR
#endif
    bsotest::TemporaryFolderSwitch::set(std::string(5000, 'x'));
    EXPECT_FALSE(index.init());
    EXPECT_EQ(index.error(), "Failed to get temp path");
}

// Sources on different threads create and drop indexes at the same time; one
// closing the last index must never pull the shared directory away from
// another that is just creating its file there.
TEST(CsvRecordIndex, ConcurrentIndexesNeverLoseTheirDirectory)
{
    PrivateTmpDir tmp;
    std::atomic<int> failures{0};
    auto churn = [&] {
        for (int i = 0; i < 1500; ++i) {
            CsvRecordIndex index;
            if (!index.init() || !index.appendSpan(0, 1) || !index.flush())
                ++failures;
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tmp.entries(), 0u);
}
