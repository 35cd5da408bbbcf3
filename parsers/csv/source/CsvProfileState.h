// The column profile of a CsvFileSource (core::IColumnProfiling): one pass
// that hands the column's cells to a ColumnProfiler, then the profiler's
// merge, both in bounded steps between the pages.
//
// Over the whole file the pass scans the file from its start with a record
// scanner of its own, as a sort reads its keys: it needs no index, so a
// profile asked for while the index is still being made does not wait for
// it. Over a search's view it reads the view's rows by their spans, which
// the search kept; a view is only profiled once its search has ended, so
// its rows are all there (the session waits for that).
//
// The file read is checked for a change at the end of the pass; a change
// fails the profile (SourceChanged) rather than show counts of two files.
#pragma once

#include "core/ColumnProfile.h"
#include "core/Result.h"
#include "core/TextOrder.h"
#include "parsers/csv/source/CsvSourceContext.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <cstdint>
#include <memory>
#include <string>

namespace bso::profile {
class ProfilePass;
}

namespace bso::parsers {

class CsvSearchState;

class CsvProfileState {
public:
    CsvProfileState(const CsvSourceContext& context, CsvSearchState& searching);
    ~CsvProfileState();

    // Starts over on `column` (which must exist), over the search's view
    // when one is in force (it must have ended), else the whole file.
    core::Failure start(int column, core::TextOrder text);
    core::Result<bool> advance(uint64_t maxBytes);
    core::ColumnProfile profile() const;
    core::ColumnProfile stop();
    void clear();

private:
    core::Failure readFileSlice(uint64_t maxBytes);
    core::Failure readViewSlice(uint64_t maxBytes);
    // Ends the pass: the file is checked, then the merge begins.
    core::Failure endReading();
    double readingDone() const;

    CsvSourceContext context_;
    CsvSearchState& searching_;
    // Null while no profile was asked for.
    std::unique_ptr<profile::ProfilePass> pass_;
    std::unique_ptr<CsvEncodedRecordScanner> scanner_;
    size_t column_ = 0;
    bool overView_ = false;
    // The reading: the file's next byte, or the view's next position.
    uint64_t next_ = 0;
    uint64_t viewRows_ = 0;
    // The file's header record is read before the first data record.
    bool inHeader_ = false;
    // A cell the profiler could not take (it failed to write a run).
    core::Failure cellFailure_;
    std::string chunk_;
};

} // namespace bso::parsers
