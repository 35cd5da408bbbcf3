// The per-process directory that holds the index files, shared by all indexes
// of the process and removed when the last of them closes.
#pragma once

#include "core/Result.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <string>

namespace bso::parsers::detail {

// Takes a reference on the directory for the current temporary directory,
// creating it when needed, and answers its path.
core::Result<std::string> acquireIndexDirectory();
// Drops a reference; the last one removes the (by then empty) directory.
void releaseIndexDirectory(const std::string& directory);
// The next number for an index file name; process-wide, from 0.
uint64_t nextIndexFileNumber();
// A new private temporary file in `directory`, named `prefix` and the next
// file number (the name it was made under goes to `path`); the name is
// removed at once, so nothing else can open the file and it is gone when
// closed. Closed, with the system's error in `code`, when it cannot be made.
platform::FileHandle createIndexFile(const std::string& directory, const char* prefix, std::string& path,
                                     int& code);

} // namespace bso::parsers::detail
