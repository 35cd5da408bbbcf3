// The file's facts the viewer hands the host: format, reading, rows,
// columns, size, the load's time and the times of later requests, library.
// It keeps what it has learned of the file since the load and composes the
// rows of the host's fact table; it knows no widget.
#pragma once

#include "core/TableRecords.h"
#include "session/ViewSession.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace bso::plugin {

class FileFacts {
    Q_DECLARE_TR_FUNCTIONS(FileFacts)

public:
    using Rows = QList<std::pair<QString, QString>>;

    // A new load: nothing is known of the file yet.
    void forget();
    void setFileSize(int64_t bytes) { fileSize_ = bytes; }
    // The time of the request a page on screen answers; for a search, the
    // time to its first page.
    void noteRequestTime(session::PageCause cause, int64_t elapsedMs);
    // A new search: the times of the one before go.
    void forgetSearch();
    // A whole-file search ended (done or stopped) after `elapsedMs`.
    void noteSearchTime(int64_t elapsedMs) { searchMs_ = elapsedMs; }
    // A page of the file (not of a search's view) reached `lastRow`.
    void noteRowsSeen(int64_t lastRow);
    void noteTotal(int64_t total) { total_ = total; }

    int64_t fileSize() const { return fileSize_; }
    int64_t loadMs() const { return loadMs_; }

    // "Rows" is `total` once known, else `rowsSeen` as a lower bound
    // ("1,500+"); "Load time" is the load's, later requests have rows of
    // their own: a search has two, its whole time once it ended ("Search
    // time") and the time to its first page ("Search first page").
    // `reading` follows "Format": how a text file is read.
    Rows rows(const QString& format, std::optional<int64_t> total, int64_t rowsSeen, int columns,
              const QString& library, const std::vector<core::SourceFact>& reading) const;
    // The same for a paged view, with the file's total and rows as far as
    // known.
    Rows pagedRows(const QString& format, int columns, const QString& library,
                   const std::vector<core::SourceFact>& reading) const;

private:
    int64_t fileSize_ = 0;
    int64_t loadMs_ = 0;
    std::map<session::PageCause, int64_t> requestMs_;
    std::optional<int64_t> searchMs_;
    std::optional<int64_t> total_;
    int64_t rowsSeen_ = 0;
};

} // namespace bso::plugin
