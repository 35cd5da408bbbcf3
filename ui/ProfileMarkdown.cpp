/*
 * Builds the document as a list of lines, joined at the end. Each section adds its own table
 * through appendTable, which does the escaping, so sections hand over raw text and must not escape
 * it themselves. The statistics are always written, while the common values and the histogram are
 * left out with their headings when empty. Numbers and labels come from the same functions the
 * pane uses, in their rounded form.
 */
#include "ui/ProfileMarkdown.h"

#include "ui/DisplayText.h"
#include "ui/ProfileFormat.h"

#include <QCoreApplication>
#include <QStringList>

namespace bso::ui {

namespace {

using core::ColumnProfile;
using core::ProfileKind;

QString tr(const char* text) { return QCoreApplication::translate("bso::ui::ProfileMarkdown", text); }

// One table: its header, the alignment row (`align` holds one of "---" or
// "--:" per column) and its rows, followed by an empty line.
void appendTable(QStringList& lines, const QStringList& header, const QStringList& align,
                 const QList<QStringList>& rows)
{
    // Headers pass through here too, so a translated header with a pipe cannot add a column.
    const auto row = [](const QStringList& cells) {
        QStringList escaped;
        for (const QString& cell : cells)
            escaped.append(markdownCell(cell));
        return QStringLiteral("| %1 |").arg(escaped.join(QStringLiteral(" | ")));
    };
    lines.append(row(header));
    lines.append(QStringLiteral("|%1|").arg(align.join(u'|')));
    for (const QStringList& cells : rows)
        lines.append(row(cells));
    // The empty line ends the table; text right below it would be read as another row.
    lines.append(QString());
}

void appendStatistics(QStringList& lines, const ColumnProfile& profile)
{
    QList<QStringList> rows;
    for (const ProfileFact& fact : countFacts(profile) + spreadFacts(profile))
        rows.append({fact.label, fact.value});
    // unreadableLabel is empty for text, so that kind is kept out of this row.
    if (profile.kind != ProfileKind::Text && profile.notNumbers > 0)
        rows.append({unreadableLabel(profile.kind), formatCount(profile.notNumbers)});
    appendTable(lines, {tr("Statistic"), tr("Value")}, {QStringLiteral("---"), QStringLiteral("--:")}, rows);
}

void appendTopValues(QStringList& lines, const ColumnProfile& profile)
{
    if (profile.top.empty())
        return;
    QList<QStringList> rows;
    // Shares are of all rows, empty ones included, and not of the values listed, so the column
    // need not add up to 100%.
    for (const core::ProfileValue& value : profile.top)
        rows.append({QString::fromStdString(value.text), formatCount(value.count), formatShare(value.count, profile.rows)});
    if (profile.other > 0)
        rows.append({tr("(other values)"), formatCount(profile.other), formatShare(profile.other, profile.rows)});
    lines.append(tr("### Most common values"));
    lines.append(QString());
    appendTable(lines, {tr("Value"), tr("Count"), tr("Share")},
                {QStringLiteral("---"), QStringLiteral("--:"), QStringLiteral("--:")}, rows);
}

void appendHistogram(QStringList& lines, const ColumnProfile& profile)
{
    if (profile.histogram.empty())
        return;
    const bool dates = profile.kind == ProfileKind::Date;
    QList<QStringList> rows;
    for (const core::HistogramBin& bin : profile.histogram) {
        // Both bounds are written out, where the pane would shorten a month to "Mar 2024". Dates
        // stay in the text form the bin holds.
        rows.append({dates ? QString::fromStdString(bin.fromText) : formatNumber(bin.from),
                     dates ? QString::fromStdString(bin.toText) : formatNumber(bin.to), formatCount(bin.count)});
    }
    lines.append(tr("### Histogram"));
    lines.append(QString());
    appendTable(lines, {tr("From"), tr("To"), tr("Count")},
                {QStringLiteral("--:"), QStringLiteral("--:"), QStringLiteral("--:")}, rows);
}

} // namespace

QString markdownCell(const QString& text)
{
    QString cell = text;
    // Backslashes go first. After the pipes, this step would double the backslash just added, and
    // a|b would end as a\\|b, with its pipe no longer escaped.
    cell.replace(u'\\', QStringLiteral("\\\\"));
    cell.replace(u'|', QStringLiteral("\\|"));
    // Each line break (CR LF, CR or LF) as the break GitHub's tables take.
    cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is already a single LF by now; were lone CRs replaced first, each CR LF would become
    // two breaks.
    cell.replace(u'\r', u'\n');
    cell.replace(u'\n', QStringLiteral("<br>"));
    return cell;
}

QString profileMarkdown(const ColumnProfile& profile, const QString& column, bool filteredView)
{
    QStringList lines;
    // A Markdown heading ends at the line break, and a column's name may hold one.
    lines.append(QStringLiteral("## ") + singleLineDisplayText(profileTitle(column, filteredView)));
    lines.append(QString());
    if (!profile.complete) {
        lines.append(partialText(profile));
        lines.append(QString());
    }
    appendStatistics(lines, profile);
    appendTopValues(lines, profile);
    appendHistogram(lines, profile);
    // The last entry is the empty line after a table, so the text ends with a newline.
    return lines.join(u'\n');
}

} // namespace bso::ui
