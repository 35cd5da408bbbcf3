#include "platform/FileAccess.h"
#include "platform/TempStorage.h"

#include "parsers/csv/source/CsvFileSource.h"

#include "PlatformTestSupport.h"

#include <fstream>

using namespace bso::platform;
using platformtest::moveFiles;
using platformtest::quoted;
using platformtest::ScratchDir;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
}

std::string readAll(const FileHandle& file, uint64_t offset, size_t length)
{
    std::string bytes(length, '\0');
    size_t got = 0;
    int error = 0;
    EXPECT_TRUE(readAt(file, offset, bytes.data(), bytes.size(), got, error)) << error;
    bytes.resize(got);
    return bytes;
}

} // namespace

// Each refusal carries the system's own number for it.
TEST(PlatformFileAccess, RefusalsCarryTheSystemsErrorNumbers)
{
    ScratchDir dir;
    const platformtest::Errors errors = platformtest::systemErrors();
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    for (const Case& c : {Case{"a missing file", dir.file("missing.csv"), errors.fileNotFound},
                          Case{"a missing folder", dir.file("nowhere") + kPathSeparator + "x.csv", errors.pathNotFound},
                          Case{"a folder", dir.path().string(), errors.isDirectory},
                          // Joined as bytes: a path object would recode them.
                          Case{"a path that is no UTF-8", dir.path().string() + kPathSeparator + "bad\xFF.csv",
                               errors.badUtf8}}) {
        int error = 0;
        const FileHandle file = openForSharedRead(c.path, error);
        EXPECT_FALSE(file.isOpen()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    FileStamp stamp;
    int error = 0;
    EXPECT_FALSE(stampOfPath(dir.file("missing.csv"), stamp, error));
    EXPECT_EQ(error, errors.fileNotFound);
}

// Positioned reads and writes, past the 4 GiB a 32-bit offset reaches, short
// at the end of the file, refused beyond what a file position can address.
TEST(PlatformFileAccess, ReadsAndWritesAtAnyOffset)
{
    ScratchDir dir;
    int error = 0;
    const FileHandle file = createPrivateTemporaryFile(dir.file("offsets.bin"), error);
    ASSERT_TRUE(file.isOpen()) << error;
    const uint64_t distant = (uint64_t(5) << 30) + 3;
    ASSERT_TRUE(writeAt(file, 0, "head", 4, error)) << error;
    ASSERT_TRUE(writeAt(file, distant, "tail", 4, error)) << error;
    EXPECT_EQ(readAll(file, 1, 3), "ead");
    EXPECT_EQ(readAll(file, distant - 2, 100), std::string(2, '\0') + "tail"); // short at the end
    EXPECT_EQ(readAll(file, distant + 10, 5), "");

    char byte = 0;
    size_t got = 0;
    EXPECT_FALSE(readAt(file, uint64_t(1) << 63, &byte, 1, got, error));
    EXPECT_TRUE(isBadOffset(error)) << error;
    EXPECT_FALSE(writeAt(file, uint64_t(1) << 63, "x", 1, error));
    EXPECT_TRUE(isBadOffset(error)) << error;
    EXPECT_FALSE(isBadOffset(platformtest::systemErrors().fileNotFound));
}

TEST(PlatformFileAccess, StampsTellFilesAndChangesApart)
{
    ScratchDir dir;
    const std::string path = dir.file("a.csv");
    writeText(path, "x\n1\n");
    writeText(dir.file("b.csv"), "x\n1\n");
    int error = 0;
    const FileHandle file = openForSharedRead(path, error);
    ASSERT_TRUE(file.isOpen()) << error;
    FileStamp opened, byPath, other;
    ASSERT_TRUE(stampOf(file, opened, error)) << error;
    ASSERT_TRUE(stampOfPath(path, byPath, error)) << error;
    ASSERT_TRUE(stampOfPath(dir.file("b.csv"), other, error)) << error;
    EXPECT_EQ(opened, byPath);
    EXPECT_EQ(opened.size, 4u);
    EXPECT_GT(opened.modifiedNs, int64_t(1500000000) * 1000000000); // after 2017, in nanoseconds since 1970
    EXPECT_FALSE(opened.sameFile(other));

    std::ofstream(std::filesystem::u8path(path), std::ios::binary | std::ios::app) << "2\n";
    FileStamp grown;
    ASSERT_TRUE(stampOf(file, grown, error)) << error;
    EXPECT_TRUE(grown.sameFile(opened));
    EXPECT_EQ(grown.size, 6u);
}

// Another program may rename and delete a file that is open here, and put
// a new one in its place: the open file still reads as it was, and the
// source that shows it reports the change instead of mixing the two.
TEST(PlatformFileAccess, OthersMayRenameAndDeleteAnOpenFile)
{
    ScratchDir dir;
    const std::string path = dir.file("shown.csv");
    const std::string moved = dir.file("moved.csv");
    std::string rows = "name,value\n";
    for (int i = 0; i < 50; ++i)
        rows += "row" + std::to_string(i) + "," + std::to_string(i) + "\n";
    writeText(path, rows);

    int error = 0;
    const FileHandle file = openForSharedRead(path, error);
    ASSERT_TRUE(file.isOpen()) << error;
    bso::parsers::CsvFileSource source(',');
    ASSERT_TRUE(source.open(path, 0)) << source.error();
    ASSERT_TRUE(source.first(10).ok);

    ASSERT_TRUE(moveFiles("rename " + quoted(path) + " " + quoted(moved)));
    ASSERT_TRUE(moveFiles("delete " + quoted(moved)));
    EXPECT_EQ(readAll(file, 0, 10), "name,value"); // the data lives while it is open
    ASSERT_TRUE(moveFiles("write " + quoted(path) + " other,text"));

    FileStamp opened, now;
    ASSERT_TRUE(stampOf(file, opened, error)) << error;
    ASSERT_TRUE(stampOfPath(path, now, error)) << error;
    EXPECT_FALSE(opened.sameFile(now));
    const bso::core::PageResult page = source.first(10);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.failure, bso::core::FailureKind::SourceChanged) << page.error;
}
