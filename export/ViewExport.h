// Saves the view of a source (its rows in the order in force, with the
// search and conditions in force, the columns asked for) to a file, in
// steps, so that the source's owner serves pages and stays stoppable in
// between. A source that streams its view (core/RowStream.h) hands its
// rows whole, straight to the writer, each step about kStreamPageBytes a
// page; memory is then the longest row and the target's buffer. Any other
// source is read a page at a time through first/next (a text file's index
// is taken on first where it has not reached them), and a cell a page cut
// short is read whole again through refetch, so the file holds the
// values, never the page's shortened text; memory is a page, a row's
// refetch and the target's buffer, whatever the size of the view.
//
// Each cell goes to the writer with what the view knows of it: NULL, and,
// for a format that keeps numbers typed, in a number column the number it reads as (the text itself when it is
// already a number as JSON writes one, else the value the column read,
// decimal commas and all, in the shortest form that reads back the same).
//
// A failure at any step, and cancel(), remove the file being written; the
// target is replaced only by the last step, whole. A step whose read a
// cancel stopped (Cancelled: the owner's token served a newer request)
// leaves the export where it was, and the next step reads that page again.
#pragma once

#include "core/ITableSource.h"
#include "core/Result.h"
#include "core/RowStream.h"
#include "export/ExportFormat.h"
#include "export/RowWriter.h"
#include "export/SaveTarget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bso::exporting {

struct ExportRequest {
    std::string target;
    ExportOptions options;
    // The columns to write, in this order; empty for all, in the source's.
    std::vector<int> columns;
    // Files the viewer holds open, which are never a target.
    std::vector<std::string> heldFiles;
};

struct ExportProgress {
    int64_t rows = 0;
    // The view's rows, when the source knows them.
    std::optional<int64_t> total;
    bool complete = false;
};

class ViewExport : private core::IRowSink {
public:
    // Rows asked of the source at a time, and the bytes of its file a step
    // indexes when the view's next rows lie past its index.
    static constexpr int kPageRows = 2000;
    static constexpr size_t kIndexSliceBytes = size_t(4) << 20;
    // The bytes of a streamed view a step hands per page asked for.
    static constexpr uint64_t kStreamPageBytes = uint64_t(2) << 20;

    // Checks the request and makes the file being written; nothing is read
    // yet. `source` must outlive the export.
    static core::Result<std::unique_ptr<ViewExport>> start(core::ITableSource& source, ExportRequest request);

    // Writes up to `pages` more pages of the view; after the last, finishes
    // the file and puts it in place (progress().complete). A failure ends
    // the export with the target untouched.
    core::Failure advance(int pages);
    ExportProgress progress() const;
    const ExportRequest& request() const { return request_; }
    // Ends the export; the target stays as it was.
    void cancel();
    ~ViewExport() override;

private:
    ViewExport(core::ITableSource& source, ExportRequest request, std::unique_ptr<SaveTarget> target,
               std::unique_ptr<RowWriter> writer);
    // The rows of the page with a cell it cut, read again whole.
    core::Result<std::vector<std::optional<core::RefetchResult>>> wholeRows(const core::PageResult& page);
    core::Failure writePage(const core::PageResult& page, const std::vector<std::optional<core::RefetchResult>>& whole);
    // A read that a cancel stopped leaves the export as it was; any other
    // failure ends it.
    core::Failure stopped(core::Failure failure);
    core::Failure advanceStream(int pages);
    // Ends the source's stream, once the file is finished or dropped: the
    // stream holds this export as its sink.
    void endStream();
    core::Failure finishFile();
    // The stream's rows, to the writer.
    bool wantsNumbers() const override { return typed_; }
    const core::PlainLines* plainLines() const override { return writer_->plainLines(); }
    core::Failure row(const std::vector<core::StreamCell>& cells) override;
    core::Failure lines(std::string_view lines, uint64_t count) override;
    core::Failure fail(core::Failure failure);

    core::ITableSource& source_;
    ExportRequest request_;
    std::unique_ptr<SaveTarget> target_;
    std::unique_ptr<RowWriter> writer_;
    core::PageToken token_;
    // The source's stream of the view, while it hands it.
    core::IRowStream* stream_ = nullptr;
    // Per cell of a row: its column is a number column; its cell and
    // number literal as the writer takes them.
    std::vector<bool> numberColumns_;
    std::vector<ExportCell> cells_;
    std::vector<std::string> literals_;
    // The format keeps numbers typed (JSON Lines, XLSX); the text formats
    // write every cell as shown, so no cell's number is worked out for them.
    const bool typed_;
    bool begun_ = false;
    bool ended_ = false;
    ExportProgress progress_;
};

} // namespace bso::exporting
