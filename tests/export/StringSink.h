// The sinks the export tests write into: bytes gathered in a string (then
// saved to a file when a reader needs one), and a sink that refuses.
#pragma once

#include "export/RowWriter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bso::exporting::test {

class StringSink : public ByteSink {
public:
    core::Failure write(std::string_view bytes) override
    {
        bytes_ += bytes;
        return {};
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class FailingSink : public ByteSink {
public:
    core::Failure write(std::string_view) override { return {core::FailureKind::Io, "disk full"}; }
};

inline void saveFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder in the system's temporary folder, removed with its content.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto stamp = std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        path_ = std::filesystem::temp_directory_path() / ("bso_export_test_" + stamp);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace bso::exporting::test
