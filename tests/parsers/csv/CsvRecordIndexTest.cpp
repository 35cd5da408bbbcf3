/*
 * Checks CsvRecordIndex, which keeps the start and end byte offsets of records in a nameless
 * temporary file. Appended spans gather in memory and reach the file in batches or on a flush,
 * behind a 64-byte header; reads must see both places. The layout tests read the file's raw bytes
 * through /proc, so they need Linux. Other tests point TMPDIR at a private folder, to watch the
 * directory that living indexes share and the last one removes, or set a free-space floor to force
 * a failure.
 */
#include "parsers/csv/CsvRecordIndex.h"

#include "CsvSourceSupport.h"
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using bso::parsers::CsvRecordIndex;

namespace {

// The index file has no name once created; the process still reaches it
// through its open descriptor.
std::string fileBytes(const CsvRecordIndex& index)
{
    // Linux adds this suffix to the link target of a descriptor whose file has been unlinked.
    const std::string target = index.filePath() + " (deleted)";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // With an error code, a link that can't be read gives an empty path, which never matches,
        // instead of an exception.
        if (std::filesystem::read_symlink(entry.path(), error).string() == target) {
            // Opening the /proc link makes a new open file with its own position, so the index's
            // own reads and writes are not disturbed.
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    ADD_FAILURE() << "no open descriptor for " << target;
    return {};
}

// Reads `width` bytes, lowest first: F6 9F gives 246 + 159 * 256 = 40950. The cast to unsigned
// char keeps F6 from being extended as a negative number. An offset past the end throws, through
// at().
uint64_t le(const std::string& bytes, size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

// Points TMPDIR at a private directory for one test.
class PrivateTmpDir {
public:
    PrivateTmpDir()
    {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr)
            saved = old;
        // Kept apart from the text, since a variable set to nothing is not the same as one that is
        // unset.
        hadOld = old != nullptr;
        ::setenv("TMPDIR", scratch.path().c_str(), 1);
    }
    // The body runs before the members are destroyed, so TMPDIR no longer names the scratch folder
    // when that folder goes.
    ~PrivateTmpDir()
    {
        if (hadOld)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    size_t entries() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(scratch.path()), {}));
    }
    const std::filesystem::path& path() const { return scratch.path(); }

private:
    csvtest::ScratchDir scratch;
    std::string saved;
    bool hadOld = false;
};

} // namespace

TEST(CsvRecordIndex, WritesSpansInBatchesAndTheHeaderOnFlush)
{
    CsvRecordIndex index;
    ASSERT_TRUE(index.init()) << index.error();
    EXPECT_FALSE(std::filesystem::exists(index.filePath())); // nameless from the start
    EXPECT_EQ(fileBytes(index).size(), 64u);

    // One span short of a full batch of 4096, so the file must still hold the header alone.
    for (uint64_t i = 0; i < 4095; ++i)
        ASSERT_TRUE(index.appendSpan(i * 10, i * 10 + 5));
    EXPECT_EQ(fileBytes(index).size(), 64u);
    ASSERT_TRUE(index.appendSpan(40950, 40955));
    std::string bytes = fileBytes(index);
    ASSERT_EQ(bytes.size(), 64u + 4096 * 16);
    // Span n begins at byte 64 + 16 * n, its start in the first eight bytes and its end in the
    // next eight.
    EXPECT_EQ(le(bytes, 64 + 16 * 4095, 8), 40950u);
    EXPECT_EQ(le(bytes, 64 + 16 * 4095 + 8, 8), 40955u);
    EXPECT_EQ(le(bytes, 32, 8), 0u); // the header waits for a flush

    // This span opens a new batch, so only markComplete can bring it, and the header's count of
    // 4097, into the file.
    ASSERT_TRUE(index.appendSpan(50000, 50001));
    index.setHeaderByteSpan(0, 9);
    index.setMetadata(7, '\t', true);
    ASSERT_TRUE(index.markComplete());
    bytes = fileBytes(index);
    ASSERT_EQ(bytes.size(), 64u + 4097 * 16);
    EXPECT_EQ(bytes.substr(0, 8), "BSOCSV01");
    EXPECT_EQ(le(bytes, 8, 4), 64u);
    EXPECT_EQ(le(bytes, 12, 4), 1u);
    EXPECT_EQ(le(bytes, 16, 8), 0u);
    EXPECT_EQ(le(bytes, 24, 8), 9u);
    EXPECT_EQ(le(bytes, 32, 8), 4097u);
    EXPECT_EQ(le(bytes, 40, 4), 7u);
    EXPECT_EQ(bytes[44], '\t');
    EXPECT_EQ(bytes[45], 1);
    EXPECT_EQ(bytes[46], 1);
    EXPECT_EQ(bytes.substr(47, 17), std::string(17, '\0'));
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
    std::string bytes(CsvRecordIndex::kHeaderBytes, '\0');
    bso::parsers::detail::encodeIndexHeader(written, bytes.data());
    const auto read = bso::parsers::detail::decodeIndexHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dataRecordCount, 123456789u);
    EXPECT_EQ(read->columnCount, 7u);
    EXPECT_EQ(read->delimiter, ';');
    EXPECT_EQ(read->complete, 1);

    struct Damage {
        const char* what;
        size_t offset;
        char value;
    };
    // Each case changes one byte of a fresh copy, so each check must refuse on its own. Byte 8 is
    // the low byte of the header size, so 63 there turns 64 into 63.
    for (const Damage& d : {Damage{"magic", 0, 'X'}, Damage{"header size", 8, 63}, Damage{"version", 12, 2}}) {
        std::string damaged = bytes;
        damaged[d.offset] = d.value;
        EXPECT_FALSE(bso::parsers::detail::decodeIndexHeader(damaged.data(), damaged.size())) << d.what;
    }
    EXPECT_FALSE(bso::parsers::detail::decodeIndexHeader(bytes.data(), bytes.size() - 1)) << "a short header";
}

TEST(CsvRecordIndex, ReadsSpansFromMemoryAndFromFileWindows)
{
    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    const int64_t count = 100000; // beyond the in-memory head of 65,536
    for (int64_t i = 0; i < count; ++i)
        ASSERT_TRUE(index.appendSpan(uint64_t(i) * 3, uint64_t(i) * 3 + 2));
    // Reads before completion must see the spans still buffered.
    for (const int64_t r : {int64_t(0), int64_t(65535), int64_t(65536), int64_t(70000), int64_t(70001),
                            int64_t(72047), int64_t(72048), int64_t(99999), int64_t(1000)}) {
        // Records 65535 and 65536 lie on either side of the in-memory head. The last batch is
        // still unwritten: 24 batches of 4096 cover 98304 spans, which leaves 1696, record 99999
        // among them. Record 1000 then goes back to the head after the file has been read.
        const auto span = index.readSpan(r);
        ASSERT_TRUE(span.has_value()) << r;
        EXPECT_EQ(span->start, uint64_t(r) * 3) << r;
        EXPECT_EQ(span->end, uint64_t(r) * 3 + 2) << r;
    }
    const auto spans = index.readSpans(99990, 20); // runs past the end: short
    ASSERT_EQ(spans.size(), 10u);
    EXPECT_EQ(spans.back().start, 99999u * 3);
    // A record number out of range is an ordinary miss: no value, and the index stays usable.
    for (const int64_t r : {int64_t(-1), count}) {
        EXPECT_FALSE(index.readSpan(r).has_value());
        EXPECT_FALSE(index.hasFailed());
    }
}

TEST(CsvRecordIndex, RefusalsAndRecovery)
{
    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    // A refused span sets the error text but does not fail the index, and it isn't counted: the
    // next append makes the count 1.
    EXPECT_FALSE(index.appendSpan(10, 5));
    EXPECT_EQ(index.error(), "Inverted record span");
    EXPECT_FALSE(index.hasFailed());
    EXPECT_TRUE(index.appendSpan(5, 10));
    EXPECT_EQ(index.dataRecordCount(), 1u);

    CsvRecordIndex moved(std::move(index));
    EXPECT_EQ(moved.dataRecordCount(), 1u);
    // The moved-from index is used on purpose: it must refuse work as a failed one does until init
    // is called again.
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
        // On the heap so that it can be dropped while the second index still uses the directory.
        auto first = std::make_unique<CsvRecordIndex>();
        CsvRecordIndex second;
        ASSERT_TRUE(first->init());
        ASSERT_TRUE(second.init());
        const auto directory = std::filesystem::path(first->filePath()).parent_path();
        EXPECT_EQ(directory, std::filesystem::path(second.filePath()).parent_path());
        EXPECT_EQ(directory.parent_path(), tmp.path());
        EXPECT_EQ(directory.filename().string().rfind("bso_idx_", 0), 0u);
        EXPECT_TRUE(std::filesystem::is_empty(directory)); // the files have no names
        first.reset();
        EXPECT_TRUE(std::filesystem::exists(directory));
        // Starting over keeps the directory and gives a new file.
        const std::string before = second.filePath();
        ASSERT_TRUE(second.init());
        EXPECT_NE(second.filePath(), before);
        EXPECT_EQ(tmp.entries(), 1u);
    }
    EXPECT_EQ(tmp.entries(), 0u);
}

// A killed process leaves its empty index directory behind: the next
// directory made sweeps those of processes that are gone, and only those.
TEST(CsvRecordIndex, SweepsTheDirectoriesOfProcessesThatAreGone)
{
    PrivateTmpDir tmp;
    const pid_t child = ::fork();
    // _exit skips destructors and the flushing of buffers, so the child neither removes the
    // parent's scratch folder nor repeats its test output.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child stays a zombie and its id still counts as a process.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child); // its id now names no process
    const std::string gone = "bso_idx_" + std::to_string(child) + "_77";
    const std::string reused = "bso_idx_" + std::to_string(::getpid()) + "_1"; // an earlier process with our id
    // Process 1 is always running, so a directory with its id must be left alone.
    const std::string live = "bso_idx_1_5";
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
// of room (here: a floor above any free space there is).
TEST(CsvRecordIndex, StopsBeforeTheTemporaryFolderFillsUp)
{
    struct Floor {
        // Set from a constructor so that the destructor gives 0 back even when an ASSERT leaves
        // the test early; the setting is static and would otherwise reach later tests.
        Floor() { CsvRecordIndex::setFreeSpaceFloorForTesting(uint64_t(1) << 62); }
        ~Floor() { CsvRecordIndex::setFreeSpaceFloorForTesting(0); }
    } floor;
    CsvRecordIndex index;
    ASSERT_TRUE(index.init());
    bool appended = true;
    // Room for one full batch: the append that fills it has to write to the file, so the refusal
    // must come by then.
    for (size_t i = 0; i < CsvRecordIndex::kFlushSpans && appended; ++i)
        appended = index.appendSpan(i * 10, i * 10 + 9);
    EXPECT_FALSE(appended);
    EXPECT_NE(index.error().find("the temporary folder has less than"), std::string::npos) << index.error();

    // A source meets the floor while its first scan records spans.
    csvtest::ScratchDir dir;
    bso::parsers::CsvFileSource source(0);
    EXPECT_FALSE(source.open(dir.write("rows.csv", csvtest::narrowRows(200000)), 0));
    EXPECT_NE(source.error().find("the temporary folder has less than"), std::string::npos) << source.error();
}

TEST(CsvRecordIndex, ReportsAnUnusableTempDirectory)
{
    PrivateTmpDir tmp;
    const std::string blocker = (tmp.path() / "file").string();
    std::ofstream(blocker) << "x";
    ::setenv("TMPDIR", blocker.c_str(), 1); // a file, not a directory
    CsvRecordIndex index;
    EXPECT_FALSE(index.init());
    // 20 is ENOTDIR on Linux: a directory can't be created beneath a plain file.
    EXPECT_EQ(index.error(), "Failed to create index directory: 20");
    ::setenv("TMPDIR", (std::string(5000, 'x')).c_str(), 1);
    // The path of 5000 characters is longer than Linux's limit of 4096, so this fails at an
    // earlier step than the file did.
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
    // Each round creates and drops an index, so the directory's removal on one thread keeps
    // meeting its use on the other. Failures are only counted here and checked after both threads
    // have joined.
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
