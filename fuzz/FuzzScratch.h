// A private scratch directory for one fuzzer process, with the input
// written to a file in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace bso::fuzz {

// Owns its folder: the constructor makes it and the destructor removes it with all it holds, so a
// path from write() or path() is good only while the object lives.
class Scratch {
public:
    explicit Scratch(const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        // mkdtemp overwrites the six X's in place, so afterwards the string is the folder's real
        // name.
        std::string pattern = (base / "bso_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Scratch()
    {
        // The overload taking an error code reports a failed removal there instead of throwing
        // from the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string write(const std::string& name, std::string_view bytes) const
    {
        const std::string file = (path_ / name).string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace bso::fuzz
