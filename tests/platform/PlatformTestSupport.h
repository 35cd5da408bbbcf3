// Shared steps of the platform tests: a scratch folder, the system's error
// numbers by name, and running the file mover as another process.
#pragma once

#include "platform/ModulePath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace platformtest {

namespace fs = std::filesystem;

// The error numbers the tests expect, as each system gives them.
struct Errors {
    int fileNotFound, pathNotFound, isDirectory, nameTaken, sharingViolation, badUtf8;
};

inline Errors systemErrors()
{
#ifdef _WIN32
    return {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS,
            ERROR_SHARING_VIOLATION, ERROR_NO_UNICODE_TRANSLATION};
#else
    return {ENOENT, ENOENT, EISDIR, EEXIST, 0, ENOENT};
#endif
}

// A fresh folder in the system's temporary folder, removed with its content.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto stamp = std::to_string(reinterpret_cast<uintptr_t>(this)) + "_"
                           + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        path_ = fs::temp_directory_path() / ("bso_platform_test_" + stamp);
        fs::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs the file mover (built next to the test program) with `arguments`;
// true when it did what it was asked.
inline bool moveFiles(const std::string& arguments)
{
    int error = 0;
    const fs::path self = bso::platform::moduleFileOf(reinterpret_cast<const void*>(&moveFiles), error);
    EXPECT_FALSE(self.empty()) << error;
#ifdef _WIN32
    const fs::path mover = self.parent_path() / "platform_file_mover.exe";
    // cmd.exe drops the outer quotes of a command line that starts with one.
    const std::string command = "\"\"" + mover.string() + "\" " + arguments + "\"";
#else
    const fs::path mover = self.parent_path() / "platform_file_mover";
    const std::string command = "'" + mover.string() + "' " + arguments;
#endif
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace platformtest
