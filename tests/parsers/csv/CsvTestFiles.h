// Scratch files for the CSV tests: a private directory removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace csvtest {

class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bso_csv_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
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
