// The file's facts the viewer hands the host: format, reading, rows,
// columns, size, the load's time and the times of later requests, library.
#include "plugin/Brisolo.h"

namespace {

using bso::session::PageCause;

// Turns what is known about a loaded file into name and value pairs and sends them to the host
// with the FileFacts command. Times come in through noteRequestTime, and forgetFacts clears them
// together with the row counts. reportPagedFacts takes the format, columns and reading facts from
// the session and hands them to emitHostProperties, which fixes the order of the list.
QString fileSizeText(qint64 size)
{
    // Units step by 1024 and end at MB: 1023 gives "1023 B", 1536 gives "1.5 KB" and 3221225472
    // gives "3072.00 MB".
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(size / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

void Brisolo::forgetFacts()
{
    loadMs = 0;
    requestMs.clear();
    fileTotal.reset();
    rowsSeen = 0;
}

void Brisolo::noteRequestTime(PageCause cause, int64_t elapsedMs)
{
    if (cause == PageCause::Load)
        loadMs = elapsedMs;
    else
        requestMs[cause] = elapsedMs;
}

void Brisolo::emitHostProperties(const QString& format, std::optional<int64_t> total, int64_t seen, int columns,
                                 const QString& library, const std::vector<bso::core::SourceFact>& readingFacts)
{
    QList<std::pair<QString, QString>> facts;
    facts.append({tr("Format"), format});
    for (const bso::core::SourceFact& fact : readingFacts)
        facts.append({QString::fromStdString(fact.name), QString::fromStdString(fact.value)});
    // Without a total the rows seen so far stand in, marked with a plus: 5000 becomes "5,000+" in
    // an English locale.
    facts.append({tr("Rows"), total ? QStringLiteral("%L1").arg(*total) : QStringLiteral("%L1+").arg(seen)});
    facts.append({tr("Columns"), QString::number(columns)});
    if (fileSize > 0)
        facts.append({tr("File size"), fileSizeText(fileSize)});
    facts.append({tr("Load time"), QStringLiteral("%1 ms").arg(loadMs)});
    const std::pair<PageCause, QString> later[] = {
        {PageCause::Move, tr("Page time")}, {PageCause::Sort, tr("Sort time")}, {PageCause::Search, tr("Search time")}};
    // The array sets the order of these lines; a cause with no recorded time adds none.
    for (const auto& [cause, name] : later) {
        const auto time = requestMs.find(cause);
        if (time != requestMs.end())
            facts.append({name, QStringLiteral("%1 ms").arg(time->second)});
    }
    if (!library.isEmpty())
        facts.append({tr("Library"), library});
    emit sigCommand(vantor::code(vantor::HostCommand::FileFacts), QVariant::fromValue(facts));
}

void Brisolo::reportPagedFacts()
{
    // Call this only while the session has a format, which is dereferenced here.
    const auto& format = *session->format();
    emitHostProperties(QString::fromStdString(format.displayName), fileTotal, rowsSeen, session->columnCount(),
                       QString::fromStdString(format.libraryCredit), session->readingFacts());
}
