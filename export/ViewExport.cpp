/*
 * Turns a table source's view into a saved file, a bounded step at a time. start() settles the
 * columns, makes the target and its writer, and opens a row stream if the source offers one. Each
 * advance() then either lets that stream push its rows back through row() and lines(), or pulls
 * pages itself, repairs cut cells through wholeRows() and writes them in writePage(). Both paths
 * share the writer and the row count, and both end in finishFile(), which commits the target.
 * Failures go through fail() to cancel(), except that stopped() lets a cancelled read be tried
 * again.
 */
#include "export/ViewExport.h"

#include "export/NumberLiteral.h"

#include <algorithm>
#include <cmath>

namespace bso::exporting {

namespace {

bool isNumberColumn(const core::ColumnMeta& column)
{
    return column.type == core::ColumnType::Integer || column.type == core::ColumnType::Float;
}

// The source's columns in the request's order; InvalidInput for one the
// source does not have.
core::Result<std::vector<int>> columnsOf(const core::ITableSource& source, const std::vector<int>& asked)
{
    // Only the range is checked: with 3 columns, asking for {0, 5} fails naming column 6, as
    // messages count from 1, while a column asked for twice is kept and written twice.
    const int count = static_cast<int>(source.columns().size());
    if (asked.empty()) {
        std::vector<int> all(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            all[static_cast<size_t>(i)] = i;
        return all;
    }
    for (const int column : asked) {
        if (column < 0 || column >= count)
            return core::Failure {core::FailureKind::InvalidInput,
                                  "The view has no column " + std::to_string(column + 1)};
    }
    return asked;
}

} // namespace

core::Result<std::unique_ptr<ViewExport>> ViewExport::start(core::ITableSource& source, ExportRequest request)
{
    // The columns are checked before the target is created, so a bad request fails before there is
    // any file to clean up.
    core::Result<std::vector<int>> columns = columnsOf(source, request.columns);
    if (!columns)
        return columns.failure();
    // From here the request holds explicit source indexes, never the "empty means all" form, and
    // the code below relies on that.
    request.columns = std::move(columns.value());
    core::Result<std::unique_ptr<SaveTarget>> target = SaveTarget::create(request.target, request.heldFiles);
    if (!target)
        return target.failure();
    // XLSX is written by its library into the part file, which the target
    // lets go of first (Windows would not share it).
    if (request.options.format == ExportFormat::Xlsx)
        target.value()->handOver();
    core::Result<std::unique_ptr<RowWriter>> writer
        = makeRowWriter(request.options, *target.value(), target.value()->partPath());
    if (!writer)
        return writer.failure();
    std::vector<std::string> names;
    for (const int column : request.columns)
        names.push_back(source.columns()[static_cast<size_t>(column)].name);
    if (core::Failure begun = writer.value()->begin(names); begun.failed())
        return begun;
    // The export lives on the heap before the stream starts because the stream is handed its
    // address as the sink, and that address must hold when the pointer moves to the caller.
    std::unique_ptr<ViewExport> exporting(
        new ViewExport(source, std::move(request), std::move(target.value()), std::move(writer.value())));
    if (core::IRowStream* stream = source.capabilities().stream) {
        if (core::Failure started = stream->startStream(exporting->request_.columns, *exporting); started.failed())
            return exporting->fail(std::move(started));
        // Set only once the stream has started, so the cancel() inside fail() does not stop a
        // stream that never began.
        exporting->stream_ = stream;
    }
    return exporting;
}

// typed_ reads request_, not the parameter, which has already been moved from; this needs request_
// to stay declared before typed_.
ViewExport::ViewExport(core::ITableSource& source, ExportRequest request, std::unique_ptr<SaveTarget> target,
                       std::unique_ptr<RowWriter> writer)
    : source_(source)
    , request_(std::move(request))
    , target_(std::move(target))
    , writer_(std::move(writer))
    , typed_(request_.options.format == ExportFormat::JsonLines || request_.options.format == ExportFormat::Xlsx)
{
    progress_.total = source_.rowCount();
    for (const int column : request_.columns)
        numberColumns_.push_back(isNumberColumn(source_.columns()[static_cast<size_t>(column)]));
    // Sized once and reused by row() for every streamed row; slot i belongs to the i-th requested
    // column, not to source column i.
    cells_.resize(request_.columns.size());
    literals_.resize(request_.columns.size());
}

ViewExport::~ViewExport() { cancel(); }

core::Failure ViewExport::fail(core::Failure failure)
{
    cancel();
    return failure;
}

core::Failure ViewExport::advance(int pages)
{
    if (ended_)
        return {core::FailureKind::InvalidInput, progress_.complete ? "The view is saved" : "The save has ended"};
    if (stream_)
        return advanceStream(pages);
    // An index slice uses up a turn just as a page does: with pages at 3, two slices leave one
    // page to write.
    for (int done = 0; done < pages; ++done) {
        // Rows the source's index has not reached yet: the step indexes on.
        if (source_.readiness(progress_.rows, kPageRows) == core::IndexReadiness::Pending) {
            if (!source_.isIndexable())
                return {};
            const core::IndexProgress indexed = source_.advanceIndex(kIndexSliceBytes, {});
            if (indexed.failure != core::FailureKind::None)
                return stopped({indexed.failure, indexed.error});
            continue;
        }
        // token_ and begun_ still describe the last page fully handled, so after a cancelled read
        // the same call is made again.
        const core::PageResult page = begun_ ? source_.next(token_, kPageRows) : source_.first(kPageRows);
        if (!page.ok)
            return stopped(core::failureOf(page));
        // Read before anything of the page is written, so that a page a
        // cancel stopped is read again whole.
        core::Result<std::vector<std::optional<core::RefetchResult>>> whole = wholeRows(page);
        if (!whole)
            return stopped(whole.failure());
        begun_ = true;
        if (core::Failure written = writePage(page, whole.value()); written.failed())
            return fail(std::move(written));
        // Moves on only after the whole page is written; taking the token earlier would skip rows
        // if the step stopped in between.
        token_ = page.token;
        if (!page.hasMore || !page.token.valid)
            return finishFile();
    }
    return {};
}

core::Failure ViewExport::advanceStream(int pages)
{
    // At least one page's worth is asked for, so pages of 0 still moves the stream on; 3 gives a
    // budget of 6 MiB.
    const core::Result<bool> done
        = stream_->advanceStream(static_cast<uint64_t>(std::max(pages, 1)) * kStreamPageBytes);
    if (!done)
        return stopped(done.failure());
    return done.value() ? finishFile() : core::Failure {};
}

core::Failure ViewExport::row(const std::vector<core::StreamCell>& cells)
{
    for (size_t i = 0; i < cells.size() && i < cells_.size(); ++i) {
        ExportCell& cell = cells_[i];
        cell.text = cells[i].text;
        cell.null = cells[i].null;
        // Cleared for each row, so a NULL or text cell does not inherit the number of the row
        // before.
        literals_[i].clear();
        if (typed_ && !cell.null && numberColumns_[i])
            literals_[i] = numberLiteral(cell.text, cells[i].number);
        cell.number = literals_[i];
    }
    if (core::Failure written = writer_->writeRow(cells_); written.failed())
        return written;
    ++progress_.rows;
    return {};
}

core::Failure ViewExport::lines(std::string_view lines, uint64_t count)
{
    if (core::Failure written = writer_->writeLines(lines); written.failed())
        return written;
    progress_.rows += static_cast<int64_t>(count);
    return {};
}

// Used for failed reads only; failed writes go straight to fail(), since rows of the page may
// already be in the file.
core::Failure ViewExport::stopped(core::Failure failure)
{
    if (failure.kind == core::FailureKind::Cancelled)
        return failure;
    return fail(std::move(failure));
}

// The result has one entry per row of the page, and an empty entry means the page's own text is
// complete.
core::Result<std::vector<std::optional<core::RefetchResult>>> ViewExport::wholeRows(const core::PageResult& page)
{
    std::vector<std::optional<core::RefetchResult>> whole(page.data->rows.size());
    for (size_t row = 0; row < page.data->rows.size() && row < page.clamped.size(); ++row) {
        const std::vector<bool>& flags = page.clamped[row];
        // Only requested columns count, so a cut cell in a column that is not saved costs no
        // second read. A column beyond the flags counts as uncut.
        const bool cut = std::any_of(request_.columns.begin(), request_.columns.end(), [&](int column) {
            return static_cast<size_t>(column) < flags.size() && flags[static_cast<size_t>(column)];
        });
        if (!cut)
            continue;
        if (row >= page.keys.size())
            return core::Failure {core::FailureKind::Io, "A cell was cut short, and the source cannot read it again"};
        whole[row] = source_.refetch(page.keys[row]);
        if (!whole[row]->ok)
            return core::failureOf(*whole[row]);
    }
    return whole;
}

core::Failure ViewExport::writePage(const core::PageResult& page,
                                    const std::vector<std::optional<core::RefetchResult>>& whole)
{
    const core::TableData& data = *page.data;
    std::vector<ExportCell> cells(request_.columns.size());
    std::vector<std::string> literals(request_.columns.size());
    for (size_t row = 0; row < data.rows.size(); ++row) {
        for (size_t i = 0; i < request_.columns.size(); ++i) {
            const auto column = static_cast<size_t>(request_.columns[i]);
            std::string_view text = data.rows[row][column];
            if (whole[row]) {
                // The reread row lists its own column numbers, so the value is found by matching
                // them, not by position; without a match the page's text stays.
                for (size_t k = 0; k < whole[row]->columns.size(); ++k) {
                    if (static_cast<size_t>(whole[row]->columns[k]) == column)
                        text = whole[row]->values[k];
                }
            }
            ExportCell& cell = cells[i];
            cell.text = text;
            cell.null = data.isNull(row, column);
            literals[i].clear();
            if (typed_ && !cell.null && isNumberColumn(data.columns[column])) {
                // With no parsed value for this row the literal stays empty, and the cell goes to
                // the writer as text alone.
                const auto numbers = data.numeric.byColumn.find(static_cast<int32_t>(column));
                if (numbers != data.numeric.byColumn.end() && row < numbers->second.size())
                    literals[i] = numberLiteral(text, numbers->second[row]);
            }
            cell.number = literals[i];
        }
        if (core::Failure written = writer_->writeRow(cells); written.failed())
            return written;
        ++progress_.rows;
    }
    return {};
}

core::Failure ViewExport::finishFile()
{
    // Must come before the writer is released, because plainLines(), which the stream can call,
    // goes through writer_.
    endStream();
    if (core::Failure finished = writer_->finish(); finished.failed())
        return fail(std::move(finished));
    writer_.reset();
    if (core::Failure committed = target_->commit(); committed.failed())
        return fail(std::move(committed));
    // Set only after the commit, so that a failure in finishing or committing still gets past the
    // check in cancel() and abandons the target.
    ended_ = true;
    progress_.complete = true;
    progress_.total = progress_.rows;
    return {};
}

void ViewExport::endStream()
{
    if (stream_)
        stream_->stopStream();
    stream_ = nullptr;
}

ExportProgress ViewExport::progress() const
{
    ExportProgress progress = progress_;
    if (!progress.complete) {
        // Asked afresh while the export runs, as the source may learn its count later; once
        // complete, the total is the number of rows written.
        if (const std::optional<int64_t> total = source_.rowCount())
            progress.total = total;
    }
    return progress;
}

void ViewExport::cancel()
{
    // Makes repeated calls harmless, and keeps the destructor from abandoning a target that was
    // already committed.
    if (ended_)
        return;
    ended_ = true;
    endStream();
    // The writer first: XLSX closes its workbook, whose file then goes.
    writer_.reset();
    target_->abandon();
}

} // namespace bso::exporting
