// The file a CsvFileSource reads, held as it was when opened. Every read of
// the source goes through here, and so does the check that the file is
// still the one that was opened: once a change is seen (the file written
// to, or another file renamed over its path) every later failure is
// SourceChanged, since what was read before no longer describes the file.
// Other failed reads are Io.
#pragma once

#include "core/Failure.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <functional>
#include <string>

namespace bso::parsers {

class CsvEncodedRecordScanner;

class CsvOpenedFile {
public:
    // Opens `path` (a byte string) for reading shared with other programs
    // and notes its stamp.
    core::Failure open(const std::string& path);
    // Forgets the file and whatever was seen of it.
    void close();
    bool isOpen() const { return file_.isOpen(); }
    bool hasChanged() const { return changed_; }
    // The size when opened: the records found were found in this much.
    uint64_t size() const { return stamp_.size; }

    // Exactly `length` bytes at `offset` into `out`; a short read fails.
    core::Failure readBytes(uint64_t offset, uint64_t length, std::string& out);
    // SourceChanged when the file or its path no longer are what was opened.
    core::Failure verifyUnchanged();
    // A read failed: the file changed underneath, or else the read's own
    // failure.
    core::Failure whyReadFailed(core::Failure readFailed);
    // The kind of the latest failed read or change check.
    core::FailureKind readFailure() const
    {
        return changed_ ? core::FailureKind::SourceChanged : core::FailureKind::Io;
    }

    // Feeds the bytes of `span` to `scanner` as one final piece of data,
    // reading at most one scan chunk at a time so that a huge record never
    // has to fit in memory. `stop` is polled by the scanner; a stop is
    // Cancelled.
    core::Failure scanSpan(const CsvRecordSpan& span, CsvEncodedRecordScanner& scanner,
                           const std::function<bool()>& stop);

private:
    platform::FileHandle file_;
    // What the file was when opened; any difference later means it changed.
    platform::FileStamp stamp_;
    std::string path_;
    bool changed_ = false;
    // Reused by scanSpan.
    std::string spanBuffer_;
};

} // namespace bso::parsers
