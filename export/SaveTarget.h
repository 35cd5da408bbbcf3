// The file a save writes. Bytes go to a new file beside the target (a
// hidden ".<name>.<n>.part" in the same folder, so that the rename that
// puts it in place is atomic); commit() flushes it to the disk and renames
// it over the target, and anything else (a failure, a cancel, the object
// destroyed) removes it. An existing target is therefore either untouched
// or replaced whole.
//
// Refused before anything is written, with a message that says why: a
// target whose folder does not exist, a target that is a folder or not a
// regular file, and a target that is one of `heldFiles` (the file being
// viewed, or any other the viewer holds open), whatever path names it.
// A folder the user may not write in fails when the part file is made.
#pragma once

#include "core/Result.h"
#include "export/RowWriter.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bso::exporting {

class SaveTarget : public ByteSink {
public:
    static core::Result<std::unique_ptr<SaveTarget>> create(const std::string& target,
                                                            const std::vector<std::string>& heldFiles);
    ~SaveTarget() override;
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    const std::string& target() const { return target_; }
    const std::string& partPath() const { return part_; }
    uint64_t bytesWritten() const { return offset_ + buffer_.size(); }

    core::Failure write(std::string_view bytes) override;
    // For a writer that writes the part file itself (XLSX): the target lets
    // go of it, and commit() only puts it in place.
    void handOver();
    core::Failure commit();
    // Removes the part file; the target stays as it was.
    void abandon();

private:
    SaveTarget(std::string target, std::string part, platform::FileHandle file);
    core::Failure flushBuffer();
    core::Failure writeOut(std::string_view bytes);
    core::Failure writeFailure(const char* what, int error) const;

    std::string target_;
    std::string part_;
    platform::FileHandle file_;
    std::string buffer_;
    uint64_t offset_ = 0;
    // The bytes the disk was asked to start on.
    uint64_t writtenBack_ = 0;
    bool handedOver_ = false;
    bool done_ = false;
};

} // namespace bso::exporting
