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

// What the files of the index's directory leave free on its disk, so that
// they never fill it: CsvRecordIndex::kMinFreeBytes or kMinFreePercent of
// the disk, whichever is more. Io ("`work` stopped: ...") when `bytes` more
// would go below it; nothing when the system cannot tell.
core::Failure leaveFreeSpace(const std::string& directory, uint64_t bytes, const char* work);
// A floor of its own for tests; zero puts the rule above back.
void setFreeSpaceFloorForTesting(uint64_t bytes);

} // namespace bso::parsers::detail
