// The load flow: from a path to a whole table, a table list or a paged source.
#include "plugin/Brisolo.h"

#include "contract/BackgroundThread.h"

#include "core/ParserRegistry.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"
#include "workers/CountWorker.h"
#include "workers/SourceWorker.h"
#include "workers/TableWorker.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStackedLayout>

using bso::workers::CountWorker;
using bso::workers::SourceOpenDescriptor;
using bso::workers::SourceWorker;
using bso::workers::TableWorker;

namespace {

const QString kBuiltinCsvLibrary = QStringLiteral("(built-in RFC 4180 parser)");

bool isDatabaseSuffix(const QString& suffix)
{
    static const QStringList suffixes = {QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("db"),
                                         QStringLiteral("db3"), QStringLiteral("sl3")};
    return suffixes.contains(suffix);
}

bool isDelimitedSuffix(const QString& suffix)
{
    return suffix == QLatin1String("csv") || suffix == QLatin1String("tsv");
}

QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

QString fileSizeText(qint64 size)
{
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(size / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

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

    const QString suffix = suffixOf(path);
    qDebug() << "[Brisolo]"
             << "doLoadFile:" << path << "table:" << tableName << "suffix:" << suffix;
    if (isDatabaseSuffix(suffix) && !tableName.isEmpty()) {
        loadSelectedTable(path, tableName);
    } else if (isDelimitedSuffix(suffix)) {
        if (tableCombo)
            tableCombo->hide();
        loadSelectedTable(path, QString());
    } else {
        // The list of an earlier database would offer tables this file does
        // not have; a new list shows the combo again.
        if (tableCombo)
            tableCombo->hide();
        startParse(path, tableName, suffix);
    }
}

void Brisolo::startParse(const QString& path, const QString& tableName, const QString& suffix)
{
    auto parser = bso::core::ParserRegistry::instance().createParser(suffix.toStdString());
    if (!parser) {
        qDebug() << "[Brisolo]"
                 << "Error: No parser found for extension:" << suffix;
        statusBar->hideLoading();
        statusBar->setValueText(QStringLiteral("No parser found for extension: ") + suffix);
        emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Failed));
        return;
    }
    auto* thread = new BackgroundThread;
    auto* worker = new TableWorker(std::move(parser), path, tableName, viewGen);
    connect(worker, &QObject::destroyed, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, worker, &TableWorker::doParse);
    connect(worker, &TableWorker::parseCompleted, this,
            [this](std::shared_ptr<const bso::core::TableParseResult> result, const QString& table, int generation) {
                if (generation == viewGen)
                    onParseCompleted(std::move(result), table, generation);
            });
    worker->moveToThread(thread);
    trackWorker(worker, thread);
    thread->start(QThread::InheritPriority);
}

void Brisolo::onParseCompleted(std::shared_ptr<const bso::core::TableParseResult> result, QString tableName,
                               int generation)
{
    (void)generation;
    if (!result)
        return;
    searchBar->setEnabled(result->ok);
    if (!result->ok) {
        const QString error = QString::fromStdString(result->error);
        qDebug() << "[Brisolo]"
                 << "Parse failed:" << error;
        statusBar->hideLoading();
        statusBar->setValueText(QStringLiteral("Error: ") + error);
        emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Failed));
        return;
    }
    if (!result->tables.empty()) {
        qDebug() << "[Brisolo]"
                 << "SQL tables ready, count:" << result->tables.size();
        tableNames.clear();
        tableNotes.clear();
        tableSummaries.clear();
        tableCombo->blockSignals(true);
        tableCombo->clear();
        for (size_t i = 0; i < result->tables.size(); ++i) {
            const QString table = QString::fromStdString(result->tables[i]);
            const QString note =
                i < result->tableNotes.size() ? QString::fromStdString(result->tableNotes[i]) : QString();
            const QString summary =
                i < result->tableSummaries.size() ? QString::fromStdString(result->tableSummaries[i]) : QString();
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
        return;
    }
    if (!result->table)
        return;
    const auto& table = *result->table;
    const int rows = static_cast<int>(table.rows.size());
    const int columns = static_cast<int>(table.columns.size());
    qDebug() << "[Brisolo]"
             << "Table data loaded. Rows:" << rows << "Cols:" << columns << "ms:" << result->parseMs;
    const QString format = QString::fromStdString(result->formatName);
    const QString library = QString::fromStdString(result->libraryCredit);
    renderer->setStateKey(makeKey(format, tableName));
    stack->setCurrentWidget(renderer);
    searchBar->show();
    pageBar->hide();
    renderer->setData(result->table);
    renderer->restoreHeaderState(ini());
    statusBar->setLoadInfo(rows, columns, result->fileBytes, result->parseMs, format, library, table.truncated,
                           table.totalRows);
    if (!result->warning.empty()) {
        const QString warning = QString::fromStdString(result->warning);
        qDebug() << "[Brisolo]"
                 << "Warning:" << warning;
        statusBar->setWarning(warning);
    }
    emitHostProperties(format, rows, columns, result->fileBytes, result->parseMs, library, table.truncated,
                       table.totalRows);
    emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(vantor::LoadState::Loaded));
}

void Brisolo::loadSelectedTable(QString path, QString tableName)
{
    cancelPending();
    paged = true;
    awaitingFirstPage = true;
    currentPath = path;
    updateTextViewActionEnabled(!path.isEmpty());
    currentTable = tableName;
    countRequested = false;
    pendingPage = 1;
    pendingCameBack = false;

    renderer->clear();
    renderer->setStateKey(QString());
    searchBar->clear();
    statusBar->showLoading();
    searchBar->setEnabled(false);
    pageBar->hide();

    const QString suffix = suffixOf(path);
    fileSize = QFileInfo(path).size();
    delimited = isDelimitedSuffix(suffix);

    if (tableCombo) {
        if (delimited) {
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

    QString format, library, stateKey;
    if (delimited && suffix == QLatin1String("tsv")) {
        format = stateKey = QStringLiteral("TSV");
        library = kBuiltinCsvLibrary;
    } else if (delimited) {
        format = QStringLiteral("CSV");
        stateKey = QStringLiteral("CSV/TSV");
        library = kBuiltinCsvLibrary;
    } else {
        format = QStringLiteral("SQLite");
        library = QStringLiteral("SQLite 3");
        stateKey = makeKey(QStringLiteral("SQLite"), tableName);
    }
    loadMs = 0;
    loadTimer.start();
    startSourceWorkers(format, library, stateKey);
    openCurrentSource(static_cast<uint64_t>(viewGen), 1);
}

void Brisolo::startSourceWorkers(const QString& format, const QString& library, const QString& stateKey)
{
    viewGenShared = std::make_shared<std::atomic<uint64_t>>(static_cast<uint64_t>(viewGen));
    opGenShared = std::make_shared<std::atomic<uint64_t>>(1);

    sourceThread = new BackgroundThread;
    sourceWorker = new SourceWorker(viewGenShared, opGenShared, nullptr, nullptr);
    sourceWorker->moveToThread(sourceThread);
    connect(sourceWorker, &QObject::destroyed, sourceThread, &QObject::deleteLater);
    trackWorker(sourceWorker, sourceThread);

    if (!delimited) {
        countThread = new BackgroundThread;
        countWorker = new CountWorker(viewGenShared, nullptr);
        countWorker->moveToThread(countThread);
        connect(countWorker, &QObject::destroyed, countThread, &QObject::deleteLater);
        trackWorker(countWorker, countThread);
    }

    connect(sourceWorker, &SourceWorker::indexProgress, this, &Brisolo::onIndexProgress);
    connect(sourceWorker, &SourceWorker::openCompleted, this, &Brisolo::onOpenCompleted);
    const QString path = currentPath, table = currentTable;
    connect(sourceWorker, &SourceWorker::pageReady, this,
            [=, this](uint64_t vg, uint64_t og, std::shared_ptr<const bso::core::PageResult> result) {
                onPageReady(vg, og, std::move(result), path, table, format, library, stateKey);
            });
    connect(sourceWorker, &SourceWorker::refetchRowsCompleted, this, &Brisolo::onRefetchRowsCompleted);
    connect(sourceWorker, &SourceWorker::sortCompleted, this, &Brisolo::onSortCompleted);
    if (countWorker) {
        connect(countWorker, &CountWorker::countCompleted, this, &Brisolo::onCountCompleted);
        countThread->start(QThread::InheritPriority);
    }
    sourceThread->start(QThread::InheritPriority);
}

void Brisolo::openCurrentSource(uint64_t viewGenValue, uint64_t opGen)
{
    if (!sourceWorker)
        return;
    SourceOpenDescriptor desc;
    desc.path = currentPath;
    desc.tableName = currentTable;
    QMetaObject::invokeMethod(sourceWorker, "openDescriptor", Qt::QueuedConnection, Q_ARG(uint64_t, viewGenValue),
                              Q_ARG(uint64_t, opGen), Q_ARG(bso::workers::SourceOpenDescriptor, desc));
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
    if (paged && currentTable == tableNames[i] && pager.total)
        tip += QStringLiteral("\nRows: %L1").arg(*pager.total);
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
                                 const QString& library, bool approximate, uint64_t total)
{
    QList<std::pair<QString, QString>> facts;
    facts.append({tr("Format"), format});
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
