// Scratch files for the CSV tests: a private directory removed at the end.
#pragma once

#include "platform/ProcessInfo.h"
#include "platform/TempStorage.h"
#include "tests/parsers/TestSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace csvtest {

class ScratchDir {
public:
    ScratchDir() : path_(bsotest::makeUniqueFolder("bso_csv_test_"))
    {
        if (path_.empty())
            ADD_FAILURE() << "cannot create a scratch folder";
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// How many of the engine's scratch files (index, sort run or view files, told
// by the start of their names) this process has open. On POSIX their names
// are gone at once and the process's descriptors show them; on Windows they
// keep their names until closed, in this process's index folders.
inline int openScratchFiles(std::string_view prefix)
{
    int count = 0;
    std::error_code ignored;
#ifdef _WIN32
    const std::string own = "bso_idx_" + std::to_string(bso::platform::processId()) + "_";
    for (const auto& folder : std::filesystem::directory_iterator(bso::platform::temporaryDirectory(), ignored)) {
        if (folder.path().filename().string().rfind(own, 0) != 0)
            continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path(), ignored))
            count += file.path().filename().string().rfind(prefix, 0) == 0;
    }
#else
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count += std::filesystem::read_symlink(entry.path(), ignored).string().find(prefix) != std::string::npos;
#endif
    return count;
}

// Realistic delimited text: a header of `columns` names, then rows with
// numbers, words, non-ASCII text and quoted cells holding delimiters, doubled
// quotes and line breaks. Line ends are LF, CRLF or CR as `lineEnds` says
// ("\n", "\r\n" or "mixed").
inline std::string generateCsv(size_t rows, size_t columns, char delimiter, unsigned seed,
                               const std::string& lineEnds = "\n")
{
    std::mt19937 random(seed);
    const char* words[] = {"alpha", "Zürich", "naïve", "東京", "data", "x", "", "42", "-7", "3.25"};
    auto lineEnd = [&]() -> std::string {
        if (lineEnds != "mixed")
            return lineEnds;
        const char* ends[] = {"\n", "\r\n", "\r"};
        return ends[random() % 3];
    };
    std::string out;
    for (size_t c = 0; c < columns; ++c) {
        if (c > 0)
            out += delimiter;
        out += "col" + std::to_string(c);
    }
    out += lineEnd();
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0)
                out += delimiter;
            switch (random() % 6) {
            case 0:
                out += std::to_string(random() % 100000);
                break;
            case 1:
                out += std::string("\"") + words[random() % 10] + delimiter + " said \"\"hi\"\"\"";
                break;
            case 2:
                out += "\"two\nlines\r\nhere\"";
                break;
            default:
                out += words[random() % 10];
                break;
            }
        }
        out += lineEnd();
    }
    return out;
}

} // namespace csvtest
