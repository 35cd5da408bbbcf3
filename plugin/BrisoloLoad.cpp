// The load flow: from a path to a paged view, a table list or a whole table.
// Each file goes the way its format (found by extension in the registry)
// says: paged formats and database tables go to the view session, everything
// else to a whole-file parse.
#include "plugin/Brisolo.h"

#include "core/ParserRegistry.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStackedLayout>

using bso::core::ReadMode;

namespace {

QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

QString fileSizeText(qint64 size)
{
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(size / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

std::shared_ptr<const bso::core::FormatDescriptor> formatOf(const QString& path)
{
    return bso::core::ParserRegistry::instance().format(suffixOf(path).toStdString());
}

} // namespace

void Brisolo::cancelPending()
{
    saveCurrentHeaderState();
    emit cancelRequested();
    session->close();
    wholeLoad = WholeLoad::None;
    wholeTotal.reset();
    if (statusBar)
        statusBar->setSorting(false);
    if (searchBar && renderer && statusBar) {
        resetSearch();
        searchScope = -1;
        searchBar->setScope(QString());
    }
}

void Brisolo::reportLoad(vantor::LoadState state)
{
    emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(state));
    emit viewStateChanged();
}

void Brisolo::noteFailure(bso::core::FailureKind kind)
{
    lastFailure = kind;
    ++failureCount;
    emit viewStateChanged();
}

void Brisolo::doLoadFile(QString path, QString tableName)
{
    cancelPending();
    currentPath = path;
    updateTextViewActionEnabled(!path.isEmpty());
    renderer->clear();
    renderer->setStateKey(QString());
    searchBar->clear();
    searchBar->setPagedMode(false);
    statusBar->showLoading();
    searchBar->setEnabled(false);
    pageBar->hide();
    offerReadingMenu(false, {});

    const auto format = formatOf(path);
    qDebug() << "[Brisolo]"
             << "doLoadFile:" << path << "table:" << tableName << "suffix:" << suffixOf(path);
    const ReadMode mode = format ? format->mode : ReadMode::WholeFile;
    if (mode == ReadMode::PagedFile || (mode == ReadMode::DatabaseTables && !tableName.isEmpty())) {
        loadSelectedTable(path, mode == ReadMode::PagedFile ? QString() : tableName);
        return;
    }
    // The list of an earlier database would offer tables this file does
    // not have; a new list shows the combo again.
    if (tableCombo)
        tableCombo->hide();
    startParse(path, tableName);
}

void Brisolo::startParse(const QString& path, const QString& tableName)
{
    const QString suffix = suffixOf(path);
    auto parser = bso::core::ParserRegistry::instance().createParser(suffix.toStdString());
    if (!parser) {
        qDebug() << "[Brisolo]"
                 << "Error: No parser found for extension:" << suffix;
        statusBar->hideLoading();
        statusBar->setValueText(QStringLiteral("No parser found for extension: ") + suffix);
        wholeLoad = WholeLoad::Failed;
        noteFailure(bso::core::FailureKind::InvalidInput);
        reportLoad(vantor::LoadState::Failed);
        return;
    }
    session->parse(std::move(parser), path, tableName);
    wholeLoad = WholeLoad::Parsing;
    emit viewStateChanged();
}

void Brisolo::onParseCompleted(std::shared_ptr<const bso::core::TableParseResult> result, const QString& tableName)
{
    if (!result)
        return;
    searchBar->setEnabled(result->ok);
    if (!result->ok) {
        const QString error = QString::fromStdString(result->error);
        qDebug() << "[Brisolo]"
                 << "Parse failed:" << error;
        statusBar->hideLoading();
        statusBar->setValueText(QStringLiteral("Error: ") + error);
        wholeLoad = WholeLoad::Failed;
        noteFailure(bso::core::FailureKind::Io);
        reportLoad(vantor::LoadState::Failed);
        return;
    }
    if (!result->tables.empty()) {
        showTableList(*result);
        return;
    }
    if (result->table)
        showWholeTable(*result, tableName);
}

void Brisolo::showTableList(const bso::core::TableParseResult& result)
{
    qDebug() << "[Brisolo]"
             << "SQL tables ready, count:" << result.tables.size();
    tableNames.clear();
    tableNotes.clear();
    tableSummaries.clear();
    tableCombo->blockSignals(true);
    tableCombo->clear();
    for (size_t i = 0; i < result.tables.size(); ++i) {
        const QString table = QString::fromStdString(result.tables[i]);
        const QString note = i < result.tableNotes.size() ? QString::fromStdString(result.tableNotes[i]) : QString();
        const QString summary =
            i < result.tableSummaries.size() ? QString::fromStdString(result.tableSummaries[i]) : QString();
        tableNames.append(table);
        tableNotes.append(note);
        tableSummaries.append(summary);
        tableCombo->addItem(table);
        QString tip = QStringLiteral("Table: %1").arg(table);
        if (!note.isEmpty())
            tip += QStringLiteral("\nNote: %1").arg(note);
        if (!summary.isEmpty())
            tip += QStringLiteral("\n") + summary;
        tableCombo->setItemData(tableCombo->count() - 1, tip, Qt::ToolTipRole);
    }
    tableCombo->setCurrentIndex(0);
    tableCombo->blockSignals(false);
    updateTableComboGeometry();
    updateTableComboTooltip();
    tableCombo->show();
    tableCombo->setEnabled(true);
    stack->setCurrentWidget(renderer);
    searchBar->show();
    loadSelectedTable(currentPath, tableNames.first());
}

void Brisolo::showWholeTable(const bso::core::TableParseResult& result, const QString& tableName)
{
    const auto& table = *result.table;
    const int rows = static_cast<int>(table.rows.size());
    const int columns = static_cast<int>(table.columns.size());
    qDebug() << "[Brisolo]"
             << "Table data loaded. Rows:" << rows << "Cols:" << columns << "ms:" << result.parseMs;
    const QString format = QString::fromStdString(result.formatName);
    const QString library = QString::fromStdString(result.libraryCredit);
    renderer->setStateKey(makeKey(format, tableName));
    stack->setCurrentWidget(renderer);
    searchBar->show();
    pageBar->hide();
    renderer->setData(result.table);
    renderer->restoreHeaderState(ini());
    statusBar->setLoadInfo(rows, columns, result.fileBytes, result.parseMs, format, library, table.truncated,
                           table.totalRows);
    if (!result.warning.empty()) {
        const QString warning = QString::fromStdString(result.warning);
        qDebug() << "[Brisolo]"
                 << "Warning:" << warning;
        statusBar->setWarning(warning);
    }
    emitHostProperties(format, rows, columns, result.fileBytes, result.parseMs, library, table.truncated,
                       table.totalRows, {});
    wholeLoad = WholeLoad::Shown;
    if (!table.truncated)
        wholeTotal = rows;
    else if (table.totalRows != 0)
        wholeTotal = static_cast<int64_t>(table.totalRows);
    reportLoad(vantor::LoadState::Loaded);
}

void Brisolo::loadSelectedTable(QString path, QString tableName)
{
    cancelPending();
    currentPath = path;
    updateTextViewActionEnabled(!path.isEmpty());
    currentTable = tableName;

    renderer->clear();
    renderer->setStateKey(QString());
    searchBar->clear();
    statusBar->showLoading();
    searchBar->setEnabled(false);
    pageBar->hide();

    fileSize = QFileInfo(path).size();
    auto format = formatOf(path);
    if (!format || !format->source) {
        // Only a format with a paged source comes here.
        startParse(path, tableName);
        return;
    }

    if (tableCombo) {
        if (format->mode != ReadMode::DatabaseTables) {
            tableCombo->hide();
        } else {
            if (!tableName.isEmpty() && !tableNames.isEmpty()) {
                const int index = tableNames.indexOf(tableName);
                if (index >= 0 && index != tableCombo->currentIndex()) {
                    tableCombo->blockSignals(true);
                    tableCombo->setCurrentIndex(index);
                    tableCombo->blockSignals(false);
                    updateTableComboTooltip();
                }
            }
            tableCombo->show();
            tableCombo->setEnabled(true);
        }
    }
    loadMs = 0;
    const bso::core::TextReadChoice text = format->textReading ? readingChoiceFor(path) : bso::core::TextReadChoice{};
    offerReadingMenu(format->textReading, text);
    session->open(std::move(format), path, tableName, readConfiguredPageSize(), text);
}

void Brisolo::onTableComboChanged(int index)
{
    if (index < 0 || index >= tableNames.size())
        return;
    updateTableComboTooltip();
    loadSelectedTable(currentPath, tableNames[index]);
}

void Brisolo::updateTableComboTooltip()
{
    if (!tableCombo)
        return;
    const int i = tableCombo->currentIndex();
    if (i < 0 || i >= tableNames.size())
        return;
    QString tip = QStringLiteral("Table: %1").arg(tableNames[i]);
    if (i < tableNotes.size() && !tableNotes[i].isEmpty())
        tip += QStringLiteral("\nNote: %1").arg(tableNotes[i]);
    if (session->isPaged() && currentTable == tableNames[i] && session->pager().total)
        tip += QStringLiteral("\nRows: %L1").arg(*session->pager().total);
    if (i < tableSummaries.size() && !tableSummaries[i].isEmpty())
        tip += QStringLiteral("\n") + tableSummaries[i];
    tableCombo->setToolTip(tip);
}

void Brisolo::updateTableComboGeometry()
{
    if (!tableCombo)
        return;
    QFont font = tableCombo->font();
    font.setPixelSize(qRound(13 * dpr));
    tableCombo->setFont(font);
    tableCombo->setFixedHeight(qRound(28 * dpr));
    const QFontMetrics metrics(font);
    const int cap = metrics.horizontalAdvance(QString(36, QLatin1Char('0')));
    const int padding = qRound(36 * dpr);
    int widest = 0;
    for (int i = 0; i < tableCombo->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(tableCombo->itemText(i)));
    tableCombo->setFixedWidth(qMax(qRound(80 * dpr), qMin(padding + widest, padding + cap)));
}

void Brisolo::emitHostProperties(const QString& format, qint64 rows, int columns, qint64 size, qint64 ms,
                                 const QString& library, bool approximate, uint64_t total,
                                 const std::vector<bso::core::SourceFact>& readingFacts)
{
    QList<std::pair<QString, QString>> facts;
    facts.append({tr("Format"), format});
    for (const bso::core::SourceFact& fact : readingFacts)
        facts.append({QString::fromStdString(fact.name), QString::fromStdString(fact.value)});
    QString rowsText;
    if (!approximate)
        rowsText = QStringLiteral("%L1").arg(rows);
    else if (total != 0)
        rowsText = QStringLiteral("%L1 (Total: %L2)").arg(rows).arg(total);
    else
        rowsText = QStringLiteral("%L1+").arg(rows);
    facts.append({tr("Rows"), rowsText});
    facts.append({tr("Columns"), QString::number(columns)});
    if (size > 0)
        facts.append({tr("File size"), fileSizeText(size)});
    if (ms >= 0)
        facts.append({tr("Load time"), QStringLiteral("%1 ms").arg(ms)});
    if (!library.isEmpty())
        facts.append({tr("Library"), library});
    emit sigCommand(vantor::code(vantor::HostCommand::FileFacts), QVariant::fromValue(facts));
}

void Brisolo::onTextViewBtnClicked()
{
    if (currentPath.isEmpty() && hostPath.isEmpty())
        return;
    emit sigCommand(vantor::code(vantor::HostCommand::OpenInViewer), QStringLiteral("Text"));
}
