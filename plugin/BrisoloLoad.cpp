// The load flow: from a path to a paged view, a table list or a whole table.
// Each file goes the way its format (found by extension in the registry)
// says: paged formats and database tables go to the view session, everything
// else to a whole-file parse.
#include "plugin/Brisolo.h"

#include "core/ParserRegistry.h"
#include "ui/IconTemplates.h"
#include "ui/Icons.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableListDelegate.h"
#include "ui/TableRenderer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSplitter>
#include <QStackedLayout>

using bso::core::ReadMode;
using bso::core::TableKind;

namespace {

QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

std::shared_ptr<const bso::core::FormatDescriptor> formatOf(const QString& path)
{
    return bso::core::ParserRegistry::instance().format(suffixOf(path).toStdString());
}

// The icons of the table list, in the accent colour.
constexpr int kTableIconSide = 16;
const char* const kTableIconColor = "#0288D1";

// The first line of a table list entry's tooltip.
QString tableTitle(const QString& name, TableKind kind)
{
    return (kind == TableKind::View ? QStringLiteral("View: %1") : QStringLiteral("Table: %1")).arg(name);
}

} // namespace

void Brisolo::cancelPending()
{
    saveCurrentHeaderState();
    emit cancelRequested();
    session->close();
    wholeLoad = WholeLoad::None;
    wholeTotal.reset();
    forgetFacts();
    pendingLanding.reset();
    closeCellDetail();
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
    tableKinds.clear();
    tableCombo->blockSignals(true);
    tableCombo->clear();
    for (size_t i = 0; i < result.tables.size(); ++i) {
        const QString table = QString::fromStdString(result.tables[i]);
        const QString note = i < result.tableNotes.size() ? QString::fromStdString(result.tableNotes[i]) : QString();
        const QString summary =
            i < result.tableSummaries.size() ? QString::fromStdString(result.tableSummaries[i]) : QString();
        const TableKind kind = i < result.tableKinds.size() ? result.tableKinds[i] : TableKind::Table;
        tableNames.append(table);
        tableNotes.append(note);
        tableSummaries.append(summary);
        tableKinds.append(kind);
        tableCombo->addItem(table);
        const int item = tableCombo->count() - 1;
        tableCombo->setItemData(item, kind == TableKind::View, bso::ui::TableListDelegate::kIsViewRole);
        QString tip = tableTitle(table, kind);
        if (!note.isEmpty())
            tip += QStringLiteral("\nNote: %1").arg(note);
        if (!summary.isEmpty())
            tip += QStringLiteral("\n") + summary;
        tableCombo->setItemData(item, tip, Qt::ToolTipRole);
    }
    tableCombo->setCurrentIndex(0);
    tableCombo->blockSignals(false);
    updateTableComboGeometry();
    updateTableComboTooltip();
    tableCombo->show();
    tableCombo->setEnabled(true);
    stack->setCurrentWidget(tableArea);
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
    stack->setCurrentWidget(tableArea);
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
    wholeLoad = WholeLoad::Shown;
    if (!table.truncated)
        wholeTotal = rows;
    else if (table.totalRows != 0)
        wholeTotal = static_cast<int64_t>(table.totalRows);
    fileSize = result.fileBytes;
    loadMs = result.parseMs;
    emitHostProperties(format, wholeTotal, rows, columns, library, {});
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
    QString tip = tableTitle(tableNames[i], tableKinds.value(i, TableKind::Table));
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
    const int iconSide = qRound(kTableIconSide * dpr);
    const int padding = qRound(36 * dpr) + iconSide;
    tableCombo->setIconSize(QSize(iconSide, iconSide));
    // Tables and views by their icons, light on the selection's accent; the
    // list marks views in words too.
    const QColor color(kTableIconColor), selected(Qt::white);
    const QIcon tableIcon = bso::ui::createMultiStateIcon(bso::ui::icons::kTable, color, selected, iconSide);
    const QIcon viewIcon = bso::ui::createMultiStateIcon(bso::ui::icons::kView, color, selected, iconSide);
    int widest = 0;
    for (int i = 0; i < tableCombo->count(); ++i) {
        const bool view = tableKinds.value(i, TableKind::Table) == TableKind::View;
        tableCombo->setItemIcon(i, view ? viewIcon : tableIcon);
        widest = qMax(widest, metrics.horizontalAdvance(tableCombo->itemText(i)));
    }
    tableCombo->setFixedWidth(qMax(qRound(80 * dpr), qMin(padding + widest, padding + cap)));
    // The open list shows each name whole, with a view's tag beside it.
    QAbstractItemView* list = tableCombo->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + padding);
}

void Brisolo::onTextViewBtnClicked()
{
    if (currentPath.isEmpty() && hostPath.isEmpty())
        return;
    emit sigCommand(vantor::code(vantor::HostCommand::OpenInViewer), QStringLiteral("Text"));
}
