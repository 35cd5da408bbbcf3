// Writing a file that takes another's place whole: a new file is written
// beside the target, flushed to the disk, then renamed over it, so that the
// target is either as it was or the complete new file, whatever fails or
// stops on the way. A rename within one folder is atomic on both systems;
// a file written elsewhere and moved in would not be.
#pragma once

#include "platform/FileAccess.h"

#include <cstdint>
#include <string>

namespace bso::platform {

// Creates `path` as a new file open for writing, with the permissions a new
// file of the user's gets (never an existing one: a name-taken error). On
// failure the handle is closed and `error` holds the system's number.
FileHandle createNewFile(const std::string& path, int& error);
// Makes what was written reach the disk before the file is put in place.
bool flushToDisk(const FileHandle& file, int& error);
// Starts writing [offset, offset + length) of the file to the disk without
// waiting for it, so that a later flushToDisk has less left to wait for;
// where the system has no such call (or refuses it) nothing happens, since
// flushToDisk still writes everything.
void startWriteBack(const FileHandle& file, uint64_t offset, uint64_t length);
// Renames `from` over `to` (replacing it if it exists), both in one folder.
bool replaceFile(const std::string& from, const std::string& to, int& error);
// Deletes a file; false with the error when it cannot.
bool removeFile(const std::string& path, int& error);
// What the path names now, following links.
enum class PathKind { Missing, File, Directory, Other };
PathKind pathKind(const std::string& path);
// The system's own words for an error number.
std::string errorText(int error);
// Errors of a full disk, or of a file over the size the system allows.
bool isNoSpace(int error);

} // namespace bso::platform
