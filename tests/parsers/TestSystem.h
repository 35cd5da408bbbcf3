// What the engine tests need from the system where POSIX and Windows differ:
// a new folder of their own, and the temporary folder pointed elsewhere for a
// while.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace bsotest {

// Creates a new folder named `prefix` and six random letters in the system's
// temporary folder, as mkdtemp does; empty when none could be made.
inline std::filesystem::path makeUniqueFolder(const std::string& prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[random() % (sizeof letters - 1)];
        if (std::filesystem::create_directory(parent / name, error))
            return parent / name;
    }
    return {};
}

// Points the system's temporary folder at another path while the object
// lives: TMPDIR on POSIX, TMP on Windows (the first GetTempPathW reads).
class TemporaryFolderSwitch {
public:
    explicit TemporaryFolderSwitch(const std::string& path)
    {
        if (const char* old = std::getenv(kVariable))
            saved_ = old;
        set(path);
    }
    ~TemporaryFolderSwitch() { set(saved_); }
    TemporaryFolderSwitch(const TemporaryFolderSwitch&) = delete;
    TemporaryFolderSwitch& operator=(const TemporaryFolderSwitch&) = delete;

    // Points it elsewhere again; no value removes the variable.
    static void set(const std::optional<std::string>& path)
    {
#ifdef _WIN32
        _putenv_s(kVariable, path ? path->c_str() : ""); // an empty value removes it
#else
        if (path)
            ::setenv(kVariable, path->c_str(), 1);
        else
            ::unsetenv(kVariable);
#endif
    }

private:
#ifdef _WIN32
    static constexpr const char* kVariable = "TMP";
#else
    static constexpr const char* kVariable = "TMPDIR";
#endif
    std::optional<std::string> saved_;
};

} // namespace bsotest
