// Sorted runs of a column's values in one private temporary file, and the
// cursors that read values back in order: from a run, or from the table
// itself when the last values never left memory.
//
// The file is made in the temporary directory (platform/TempStorage.h) and
// lives exactly as long as its handle: dropping the RunFile removes it, and
// on POSIX it has no name at all once made. Runs follow each other in it;
// a value is a 24-byte header (text size, count, number, in this machine's
// byte order, as only this process reads the file) and its text.
#pragma once

#include "core/Result.h"
#include "platform/FileAccess.h"
#include "profile/ValueTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bso::profile {

// A value as runs hold it and the merge hands it on.
struct ValueRecord {
    std::string text;
    uint64_t count = 0;
    double number = 0;
};

// Values in their order, one at a time: false at the end, an Io failure when
// the file cannot be read.
class ValueCursor {
public:
    virtual ~ValueCursor() = default;
    virtual core::Result<bool> next(ValueRecord& record) = 0;
};

// The table's entries in `order` (ValueTable::sortedOrder); the table must
// outlive the cursor and stay unchanged.
std::unique_ptr<ValueCursor> tableCursor(const ValueTable& table, std::vector<uint32_t> order);

class RunFile {
public:
    // Fails (Io) when no temporary file can be made.
    static core::Result<std::unique_ptr<RunFile>> create();
    ~RunFile();
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    // Appends the table's entries in `order` as a new run.
    core::Failure write(const ValueTable& table, const std::vector<uint32_t>& order);
    size_t runCount() const { return runs_.size(); }
    // A cursor over run `run` that reads `bufferBytes` at a time; the file
    // must outlive it.
    std::unique_ptr<ValueCursor> reader(size_t run, size_t bufferBytes) const;

private:
    struct Span {
        uint64_t begin = 0;
        uint64_t end = 0;
    };
    explicit RunFile(platform::FileHandle file);

    platform::FileHandle file_;
    std::vector<Span> runs_;
    uint64_t end_ = 0;
};

} // namespace bso::profile
