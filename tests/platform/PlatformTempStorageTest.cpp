#include "platform/FileAccess.h"
#include "platform/TempStorage.h"

#include "PlatformTestSupport.h"

#include <algorithm>
#include <fstream>

using namespace bso::platform;
using platformtest::ScratchDir;

// A private temporary file lives exactly as long as its handle, and nobody
// else can open it meanwhile. POSIX removes its name at once; Windows keeps
// the name, unshared, and deletes the file when the handle closes.
TEST(PlatformTempStorage, APrivateFileLivesAsLongAsItsHandle)
{
    ScratchDir dir;
    const std::string path = dir.file("index.bin");
    const platformtest::Errors errors = platformtest::systemErrors();
    int error = 0;
    FileHandle file = createPrivateTemporaryFile(path, error);
    ASSERT_TRUE(file.isOpen()) << error;
    ASSERT_TRUE(writeAt(file, 0, "spans", 5, error)) << error;

    const FileHandle other = openForSharedRead(path, error);
    EXPECT_FALSE(other.isOpen());
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(path)); // named, but shared with nobody
    EXPECT_EQ(error, errors.sharingViolation);
    const FileHandle again = createPrivateTemporaryFile(path, error);
    EXPECT_FALSE(again.isOpen());
    EXPECT_TRUE(isNameTaken(error)) << error;
#else
    EXPECT_FALSE(std::filesystem::exists(path)); // no name from the start
    EXPECT_EQ(error, errors.fileNotFound);
#endif
    file.close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A name already taken is refused, never opened.
    std::ofstream(std::filesystem::u8path(path)) << "someone else's";
    const FileHandle taken = createPrivateTemporaryFile(path, error);
    EXPECT_FALSE(taken.isOpen());
    EXPECT_TRUE(isNameTaken(error)) << error;
    EXPECT_EQ(error, errors.nameTaken);
}

TEST(PlatformTempStorage, PrivateDirectoriesAndTheirListing)
{
    ScratchDir dir;
    const std::string base = dir.path().string();
    int error = 0;
    const std::string mine = base + kPathSeparator + "bso_idx_1_2";
    ASSERT_TRUE(createPrivateDirectory(mine, error)) << error;
    EXPECT_TRUE(createPrivateDirectory(mine, error)) << error; // an existing one of ours is reused
    const std::string file = base + kPathSeparator + "bso_idx_file";
    std::ofstream(std::filesystem::u8path(file)) << "x";
    EXPECT_FALSE(createPrivateDirectory(file, error));
    EXPECT_TRUE(isNameTaken(error)) << error;
    std::filesystem::create_directory(dir.path() / "other_dir");

    std::vector<std::string> listed = ownedDirectories(base, "bso_idx_");
    EXPECT_EQ(listed, std::vector<std::string>{"bso_idx_1_2"});

    std::ofstream(std::filesystem::u8path(mine + kPathSeparator + "left.bin")) << "x";
    EXPECT_FALSE(removeDirectory(mine)); // not empty: kept
    std::filesystem::remove(std::filesystem::u8path(mine + kPathSeparator + "left.bin"));
    EXPECT_TRUE(removeDirectory(mine));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(mine)));
}

TEST(PlatformTempStorage, TheTemporaryFolderAndItsFreeSpace)
{
    const std::string temp = temporaryDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_NE(temp.back(), kPathSeparator);
    EXPECT_LT(temp.size(), maxPathLength());
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(temp)));
    uint64_t available = 0, total = 0;
    ASSERT_TRUE(freeSpace(temp, available, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_FALSE(freeSpace(temp + kPathSeparator + "no_such_folder", available, total));
}
