// Private scratch files: the temporary directory, directories in it, and new
// files that nobody else can open and that vanish with their handle.
#pragma once

#include "platform/FileAccess.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bso::platform {

// The directory for temporary files, without a separator at its end: on
// POSIX TMPDIR when set and not empty, else /tmp; on Windows what
// GetTempPathW answers (TMP, TEMP, the user's profile, the system folder).
// Empty when the system cannot tell.
std::string temporaryDirectory();

// The separator between the parts of a path.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The longest path the system accepts, terminator excluded.
size_t maxPathLength();

// Creates a directory only its owner can enter. An existing directory is
// accepted when it is a real directory (not a link) owned by this user;
// anything else fails with a name-taken error (isNameTaken). On Windows the
// directory takes the access rules of the user's own temporary folder, and
// an existing one is accepted when it is a real directory (not a junction or
// link): that folder is the user's alone.
bool createPrivateDirectory(const std::string& path, int& error);

// The names of the directories in `directory` whose names start with
// `prefix`, that are real directories (not links) and owned by this user.
std::vector<std::string> ownedDirectories(const std::string& directory, std::string_view prefix);
// The bytes an unprivileged user may still write on the file system that
// holds `path`, and its size; false when the system cannot tell.
bool freeSpace(const std::string& path, uint64_t& available, uint64_t& total);
// Removes an empty directory; false (quietly) when it is not empty or gone.
bool removeDirectory(const std::string& path);

// Creates `path` as a new file (never an existing one: a name-taken error)
// open for reading and writing by this process only, that lives exactly as
// long as the returned handle, even if the process crashes. On POSIX its name
// is removed at once; on Windows it is opened without sharing, marked
// temporary and deleted on close, so its name stays until then but nothing
// else can open it.
FileHandle createPrivateTemporaryFile(const std::string& path, int& error);

} // namespace bso::platform
