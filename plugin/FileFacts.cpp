/*
 * Gathers a file's size, row counts and request times through small note calls, and formats them
 * on demand as label and value pairs. The load's time has a field of its own, while later requests
 * share a map keyed by cause, so their rows appear only once a time was noted. forget() has to run
 * before a new load's notes, or the last file's total and times would mix with them.
 */
#include "plugin/FileFacts.h"

#include <algorithm>

namespace bso::plugin {

namespace {

using session::PageCause;

QString fileSizeText(qint64 size)
{
    // Units step by 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.00 MB".
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(size / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

void FileFacts::forget()
{
    loadMs_ = 0;
    requestMs_.clear();
    searchMs_.reset();
    total_.reset();
    rowsSeen_ = 0;
}

void FileFacts::noteRequestTime(PageCause cause, int64_t elapsedMs)
{
    // The newest time of a cause replaces the one before.
    if (cause == PageCause::Load)
        loadMs_ = elapsedMs;
    else
        requestMs_[cause] = elapsedMs;
}

void FileFacts::forgetSearch()
{
    requestMs_.erase(PageCause::Search);
    searchMs_.reset();
}

// Paging back from row 3000 to row 1000 keeps 3000, so the lower bound never shrinks between
// loads.
void FileFacts::noteRowsSeen(int64_t lastRow) { rowsSeen_ = std::max(rowsSeen_, lastRow); }

FileFacts::Rows FileFacts::rows(const QString& format, std::optional<int64_t> total, int64_t seen, int columns,
                                const QString& library, const std::vector<core::SourceFact>& reading) const
{
    Rows facts;
    facts.append({tr("Format"), format});
    for (const core::SourceFact& fact : reading)
        facts.append({QString::fromStdString(fact.name), QString::fromStdString(fact.value)});
    // The optional is tested, not its value: a known total of 0 shows as "0", not as a lower
    // bound.
    facts.append({tr("Rows"), total ? QStringLiteral("%L1").arg(*total) : QStringLiteral("%L1+").arg(seen)});
    facts.append({tr("Columns"), QString::number(columns)});
    if (fileSize_ > 0)
        facts.append({tr("File size"), fileSizeText(fileSize_)});
    facts.append({tr("Load time"), QStringLiteral("%1 ms").arg(loadMs_)});
    // An absent time stays apart from one of 0 ms, which is still shown.
    const auto requestMs = [this](PageCause cause) {
        const auto time = requestMs_.find(cause);
        return time == requestMs_.end() ? std::optional<int64_t>() : std::optional<int64_t>(time->second);
    };
    const std::pair<std::optional<int64_t>, const char*> later[] = {{requestMs(PageCause::Move), "Page time"},
                                                                    {requestMs(PageCause::Sort), "Sort time"},
                                                                    {searchMs_, "Search time"},
                                                                    {requestMs(PageCause::Search), "Search first page"}};
    for (const auto& [time, name] : later) {
        if (time)
            facts.append({tr(name), QStringLiteral("%1 ms").arg(*time)});
    }
    if (!library.isEmpty())
        facts.append({tr("Library"), library});
    return facts;
}

FileFacts::Rows FileFacts::pagedRows(const QString& format, int columns, const QString& library,
                                     const std::vector<core::SourceFact>& reading) const
{
    return rows(format, total_, rowsSeen_, columns, library, reading);
}

} // namespace bso::plugin
