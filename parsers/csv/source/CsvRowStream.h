// The rows of a CsvFileSource's view handed whole to a save's sink
// (core/RowStream.h), from the spans its owner finds for them in the view's
// order (the index's, a sort's row list, a search's matches).
//
// Spans that follow one another in the file, as the file's order and a
// search's give them, are read in runs of up to kRunBytes, so a step makes
// a few large reads rather than one per record; a sort's are read one by
// one, or for a large sorted view gathered (CsvSortedGather). A record
// that the sink would write as it is goes into a run of lines
// unsplit: it holds none of the sink's special bytes, no quote the reading
// takes as one, no line break, exactly as many delimiters as the view has
// columns less one, and the file is read as UTF-8 with the sink's
// delimiter, every column asked for in the file's order; such records that
// lie one after another with the sink's line end between them go to the
// sink as the bytes of the run itself, uncopied. Any other record
// is scanned into its cells, whole, as a page reads it: fields past the
// view's columns dropped, missing ones empty. A record longer than
// kRunBytes is scanned from the file in pieces, and held only as its
// cells.
#pragma once

#include "core/RowStream.h"
#include "parsers/csv/source/CsvPageRows.h"
#include "parsers/csv/source/CsvSortedGather.h"
#include "parsers/csv/source/CsvSourceContext.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bso::parsers {

class CsvRowStream {
public:
    // Bytes of the file read at once, and the bytes of lines gathered
    // before they go to the sink.
    static constexpr uint64_t kRunBytes = uint64_t(4) << 20;
    static constexpr size_t kLinesBytes = size_t(1) << 20;
    // A gap between two spans (their line break, a skipped line) that a
    // run still reads over.
    static constexpr uint64_t kRunGapBytes = 4096;
    // The index's spans a file-order stream reads past a record that is
    // not a plain line.
    static constexpr size_t kIndexBatchRows = 256;
    // The bytes a record's end is looked for in at a time.
    static constexpr size_t kFindPieceBytes = 256;

    CsvRowStream(const CsvSourceContext& context, std::vector<int> columns, core::IRowSink& sink);
    CsvRowStream(const CsvRowStream&) = delete;
    CsvRowStream& operator=(const CsvRowStream&) = delete;

    // The view's position of the next row to hand.
    uint64_t nextRow() const { return next_; }
    // Hands rows of `rows`, which start at nextRow(), until about
    // `maxBytes` of the file are handed or they end; the bytes handed.
    // Cancelled when the token stopped the step: the rows handed before
    // the stop stay handed.
    core::Result<uint64_t> hand(const CsvPageRows& rows, uint64_t maxBytes);
    // For the file's own order, its index complete: records found by their
    // line breaks, since a line (less a CR before its LF) without a quote
    // or a CR is exactly one record; the scanner finds where any other
    // record ends, and the index's spans are read past one longer than a
    // run. True once the last was handed.
    core::Result<bool> handFileOrder(uint64_t maxBytes);
    // Whether the sink takes lines from this file as they are.
    bool takesLines() const { return plain_ != nullptr; }
    // For a sorted view: hands its rows through a CsvSortedGather, whose
    // passes read `rowsAt` (the view's rows, from nextRow() on); true once
    // the last was handed.
    core::Result<bool> handGathered(const CsvSortedGather::RowsAt& rowsAt, uint64_t maxBytes);

private:
    static core::Failure cancelled();
    // Why a read of the index's spans came back empty.
    core::Failure indexReadFailure();
    // The records of spans [first, last] of `rows`, read in one piece.
    core::Failure handRun(const CsvPageRows& rows, size_t first, size_t last);
    // Up to `rows` records from lineStart_ on, while they are plain
    // lines; the bytes handed, none when the first is not one.
    core::Result<uint64_t> handLines(uint64_t rows, uint64_t maxBytes);
    // The record that starts at `at` of `run` (the file's bytes from
    // `start`): where it ends and where the next starts, in the run; none
    // when either lies past it.
    std::optional<std::pair<size_t, size_t>> recordAt(std::string_view run, size_t at, uint64_t start, bool fileEnds);
    // A plain record to the slice or the lines.
    core::Failure handPlain(std::string_view record, bool lineEnds);
    // One record whose bytes are `record`, at `offset` in the file, and
    // whether the sink's line end follows it there.
    core::Failure handRecord(std::string_view record, uint64_t offset, bool lineEnds);
    // One record scanned from the file in pieces.
    core::Failure handLongRecord(const CsvRecordSpan& span);
    bool isPlain(std::string_view record, uint64_t offset) const;
    void receive(size_t column, std::string_view fragment);
    core::Failure handCells();
    // The rows gathered go to the sink: the slice, then the lines.
    core::Failure flushSlice();
    core::Failure flushLines();

    CsvSourceContext context_;
    std::vector<int> columns_;
    core::IRowSink& sink_;
    uint64_t next_ = 0;
    // Where the record at next_ starts, while the file's order is handed
    // by lines; found again through the index once unknown.
    std::optional<uint64_t> lineStart_;
    // Set when records may go to the sink as lines: the line end, and the
    // bytes that keep a record from it.
    const core::PlainLines* plain_ = nullptr;
    std::array<char, 4> specials_ {};
    size_t specialCount_ = 0;
    // The file's columns with a number for the sink, by file column.
    std::vector<bool> numbered_;
    std::unique_ptr<CsvEncodedRecordScanner> scanner_;
    std::unique_ptr<CsvSortedGather> gather_;
    // Finds the records of a run that are not plain lines, into found_.
    std::unique_ptr<CsvEncodedRecordScanner> finder_;
    std::vector<CsvRecordSpan> found_;
    // The view's position the gather started at: its rows count from there.
    uint64_t gatherFrom_ = 0;
    // The record being scanned: its fields by file column.
    std::vector<std::string> fields_;
    std::vector<core::StreamCell> cells_;
    std::string runBuffer_;
    // Plain records gathered for the sink: a slice of the run's buffer as
    // it lies (record and line end, one after another), or else copied
    // into lines with the sink's line end. One of them at a time holds
    // rows.
    std::string_view slice_;
    uint64_t sliceRows_ = 0;
    std::string lines_;
    uint64_t lineCount_ = 0;
};

} // namespace bso::parsers
