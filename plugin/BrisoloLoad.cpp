// The load flow: from a path to a paged view, a table list or a whole table.
// Each file goes the way its format (found by its extension, or as the host
// asked: FormatRouting.h) says: paged formats and database tables go to the view session, everything
// else to a whole-file parse.
#include "plugin/Brisolo.h"

#include "core/ParserRegistry.h"
#include "plugin/CellDetail.h"
#include "plugin/FilterController.h"
#include "plugin/FormatRouting.h"
#include "plugin/PageNavigator.h"
#include "plugin/ProfileController.h"
#include "plugin/ReadingChoices.h"
#include "plugin/SaveController.h"
#include "plugin/SearchController.h"
#include "plugin/TableList.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/PageBar.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QStackedLayout>

using bso::core::ReadMode;

namespace {

// Takes a path to a shown table, or to a failure page. openFile picks the route: a paged file or a
// named database table goes through openTable to the session, and everything else through
// startParse, whose result returns in onParsed. A parse that yields tables fills the table list
// and goes on to openTable with the first one; a single table is shown in full. Both openFile and
// openTable begin with resetView, so nothing of the earlier file stays on screen. Failures met on
// the way end in failLoad, which shows the text and tells the host.
const QString kReadingAction = QStringLiteral("Brisolo.readingOptions");

// Only the part after the last dot counts, in lower case: "Report.CSV" gives "csv" and "a.tar.gz"
// gives "gz".
QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

void Brisolo::resetView(const QString& path)
{
    // Must come before the renderer is cleared and its state key emptied below, while it still
    // holds the old table's columns and key.
    if (widgets.renderer)
        settings.saveHeaderState(*widgets.renderer);
    emit cancelRequested();
    session->close();
    wholeTable.reset();
    facts.forget();
    navigator->forget();
    detail->close();
    profile->reset();
    widgets.statusBar->setSorting(false);
    search->reset();

    currentPath = path;
    enableTextView(!path.isEmpty());
    widgets.renderer->clear();
    widgets.renderer->setStateKey(QString());
    widgets.searchBar->clear();
    widgets.statusBar->showLoading();
    widgets.searchBar->setEnabled(false);
    widgets.pageBar->hide();
    widgets.stack->setCurrentWidget(detail->area());
}

void Brisolo::openFile(const QString& path, const QString& table)
{
    resetView(path);
    widgets.searchBar->setPagedMode(false);
    reading->offer(false, {}, actions->action(kReadingAction));

    qDebug() << "[Brisolo]"
             << "doLoadFile:" << path << "table:" << table << "suffix:" << suffixOf(path);
    bso::plugin::RoutedFormat routed = bso::plugin::routeFormat(path, hostFormat);
    // Stored before the error check, so a refused file does not leave the earlier file's format
    // behind.
    currentFormat = std::move(routed.format);
    if (!routed.error.isEmpty()) {
        failLoad(routed.error, bso::core::FailureKind::InvalidInput);
        return;
    }
    const auto& format = currentFormat;
    // A file with no known format is parsed whole; startParse then looks for a parser by suffix.
    const ReadMode mode = format ? format->mode : ReadMode::WholeFile;
    // A database opened without a table name falls through to the parse, which finds its tables;
    // with a name it opens at once. A paged file has no tables, so a name given with it is
    // dropped.
    if (mode == ReadMode::PagedFile || (mode == ReadMode::DatabaseTables && !table.isEmpty())) {
        openTable(path, mode == ReadMode::PagedFile ? QString() : table);
        return;
    }
    // The list of an earlier database would offer tables this file does
    // not have; a new list shows it again.
    tableList->hide();
    filters->openView(path, table);
    saving->openView(path, table);
    startParse(path, table);
}

// Resets the view itself because onParsed and chooseReading come here without openFile. They pass
// currentPath by reference, so nothing here may empty that member while path is still needed.
void Brisolo::openTable(const QString& path, const QString& table)
{
    resetView(path);
    currentTable = table;
    filters->openView(path, table);
    saving->openView(path, table);
    facts.setFileSize(QFileInfo(path).size());
    // A copy, so that moving it into the session below leaves currentFormat filled for a later
    // reopening.
    auto format = currentFormat;
    if (!format || !format->source) {
        // Only a format with a paged source comes here.
        startParse(path, table);
        return;
    }
    if (format->mode == ReadMode::DatabaseTables)
        tableList->showWith(table);
    else
        tableList->hide();
    const bso::core::TextReadChoice text = format->textReading ? reading->choiceFor(path) : bso::core::TextReadChoice{};
    reading->offer(format->textReading, text, actions->action(kReadingAction));
    // The format is moved away here, so every use of it has to stand above this call.
    session->open(std::move(format), path, table, settings.pageRows(), text);
}

void Brisolo::chooseReading(const bso::core::TextReadChoice& choice)
{
    if (currentPath.isEmpty())
        return;
    // The choice is stored first because openTable reads it back through choiceFor; the other way
    // round the file would reopen with the old reading.
    reading->choose(currentPath, choice);
    openTable(currentPath, currentTable);
}

void Brisolo::startParse(const QString& path, const QString& table)
{
    const QString suffix = suffixOf(path);
    // The format's own parser wins, since the host may have asked for a format that the suffix
    // does not name; the registry is asked only when there is none.
    auto parser = currentFormat && currentFormat->parser
                      ? currentFormat->parser()
                      : bso::core::ParserRegistry::instance().createParser(suffix.toStdString());
    if (!parser) {
        failLoad(QStringLiteral("No parser found for extension: ") + suffix, bso::core::FailureKind::InvalidInput);
        return;
    }
    session->parse(std::move(parser), path, table);
    wholeTable.start();
}

void Brisolo::failLoad(const QString& text, bso::core::FailureKind kind)
{
    qDebug() << "[Brisolo]" << text;
    widgets.statusBar->hideLoading();
    widgets.statusBar->setValueText(text);
    showFailurePage(text);
    wholeTable.fail();
    // Recorded before the host is told, so a directly connected receiver that looks at the
    // failures finds this one already counted.
    noteFailure(kind);
    reportLoad(vantor::LoadState::Failed);
}

void Brisolo::showFailurePage(const QString& text)
{
    widgets.failurePage->setText(text);
    widgets.stack->setCurrentWidget(widgets.failurePage);
    widgets.pageBar->hide();
    // With the table list in use the search bar stays. isHidden asks for the widget's own hidden
    // flag, so a parent that is not on screen does not count as hidden.
    if (tableList->widget()->isHidden())
        widgets.searchBar->hide();
}

void Brisolo::onParsed(std::shared_ptr<const bso::core::TableParseResult> result, const QString& table)
{
    if (!result)
        return;
    // resetView switched the search bar off; it comes back only for a result that can be searched.
    widgets.searchBar->setEnabled(result->ok);
    if (!result->ok) {
        failLoad(QStringLiteral("Error: ") + QString::fromStdString(result->error), bso::core::FailureKind::Io);
        return;
    }
    if (!result->tables.empty()) {
        qDebug() << "[Brisolo]"
                 << "SQL tables ready, count:" << result->tables.size();
        tableList->show(*result);
        widgets.stack->setCurrentWidget(detail->area());
        widgets.searchBar->show();
        // The list must be filled before first() is asked. This starts a second load, now of one
        // table, and the outcome of that load is what the host hears about.
        openTable(currentPath, tableList->first());
        return;
    }
    if (result->table)
        showWholeTable(*result, table);
}

// The result must hold a table: it is dereferenced at once, and onParsed checks it before calling.
void Brisolo::showWholeTable(const bso::core::TableParseResult& result, const QString& table)
{
    const auto& data = *result.table;
    const int rows = static_cast<int>(data.rows.size());
    const int columns = static_cast<int>(data.columns.size());
    qDebug() << "[Brisolo]"
             << "Table data loaded. Rows:" << rows << "Cols:" << columns << "ms:" << result.parseMs;
    const QString format = QString::fromStdString(result.formatName);
    const QString library = QString::fromStdString(result.libraryCredit);
    bso::ui::TableRenderer* renderer = widgets.renderer;
    renderer->setStateKey(bso::plugin::ViewerSettings::layoutKey(format, table));
    widgets.stack->setCurrentWidget(detail->area());
    widgets.searchBar->show();
    widgets.pageBar->hide();
    // The filter row's conditions are searched for; a whole table has no
    // search.
    filters->setShown(false);
    // The order matters: the state key was set above, the data brings the columns, and only then
    // can the saved header layout be put back on them.
    renderer->setData(result.table);
    renderer->restoreHeaderState(settings.file());
    focusTable();
    widgets.statusBar->setLoadInfo(rows, columns, result.fileBytes, result.parseMs, format, library, data.truncated,
                                   data.totalRows);
    if (!result.warning.empty()) {
        const QString warning = QString::fromStdString(result.warning);
        qDebug() << "[Brisolo]"
                 << "Warning:" << warning;
        widgets.statusBar->setWarning(warning);
    }
    // Has to run before wholeTable.total() is read for the facts below.
    wholeTable.show(data);
    facts.setFileSize(result.fileBytes);
    facts.noteRequestTime(bso::session::PageCause::Load, result.parseMs);
    reportFacts(facts.rows(format, wholeTable.total(), rows, columns, library, {}));
    reportLoad(vantor::LoadState::Loaded);
}

void Brisolo::reportLoad(vantor::LoadState state)
{
    emit sigCommand(vantor::code(vantor::HostCommand::LoadState), vantor::code(state));
}

void Brisolo::noteFailure(bso::core::FailureKind kind)
{
    // The count tells two equal failures apart: after two Io failures in a row the last kind is
    // unchanged, but the count is 2 higher.
    failures.last = kind;
    ++failures.count;
}

void Brisolo::reportFacts(const bso::plugin::FileFacts::Rows& rows)
{
    emit sigCommand(vantor::code(vantor::HostCommand::FileFacts), QVariant::fromValue(rows));
}
