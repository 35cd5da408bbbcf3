/*
 * Drives the viewer of a host window through a list of actions and reports the resulting view as
 * JSON. The run waits for a first page, then hands over one action at a time to its handler, which
 * calls the automation surface and, where the answer comes later, spins the event loop until the
 * viewer's state or the window's counters show it. Handlers report trouble through one shared
 * error text, and a text that is set stops the actions after it. Screenshot and JSON are still
 * produced then, so the output shows the view as the failure left it.
 */
#include "host/DumpRunner.h"

#include "contract/HostProtocol.h"
#include "host/HostWindow.h"
#include "host/ViewerProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// The search bar reports its text after a 150 ms pause.
constexpr int kFilterSettleMs = 400;

using vantor::PageMove;

// An unknown value becomes null, so a reader cannot mistake it for 0. A known one passes through a
// double, which is exact up to 2^53.
QJsonValue optionalNumber(const std::optional<qint64>& value)
{
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// A row or column number of a dump option; -1 when it is too large for one
// (the options' patterns let only digits through).
int cellIndex(const QString& text)
{
    // toInt returns 0 when it fails, which is also a valid index, so the flag has to decide:
    // "99999999999" does not fit an int and gives -1.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}

} // namespace

// Both arguments are kept as references, so the window and the parsed arguments must outlive the
// runner.
DumpRunner::DumpRunner(HostWindow& window, const PreviewArguments& args)
    : window_(window)
    , args_(args)
{
}

// Runs a nested event loop, so the viewer keeps working during the wait. The condition is tested
// at the start, on each command the window receives, every 20 ms and once more at the end; it is
// called many times and should only read state.
bool DumpRunner::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Needed before the loop starts: a condition that already holds may bring no further command,
    // and the caller would lose a poll interval.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // Commands wake the wait sooner than the poll does. With the loop as context object the
    // connection ends with it, so the lambda cannot run after the locals it refers to are gone.
    QObject::connect(&window_, &HostWindow::commandReceived, &loop, [&] {
        if (done())
            loop.quit();
    });
    // Bound to the loop as well: when the condition is met early, the pending timer has nothing
    // left to quit.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    // Asked afresh instead of remembering why the loop quit, so a condition met right at the
    // timeout still counts as success.
    return done();
}

// The caller must read both counters before it triggers the page; read afterwards, they could
// already include the answer, and the wait would run to its timeout. A failure ends the wait with
// true as well, so true does not mean that a page is shown.
bool DumpRunner::waitForPage(int shownBefore, int failedBefore, int timeoutMs)
{
    return waitUntil(
        [&] { return window_.tablesShown() > shownBefore || window_.failures() > failedBefore; }, timeoutMs);
}

ViewerProbe DumpRunner::probe() const { return ViewerProbe(window_.viewer()); }

int DumpRunner::failureCount() const { return probe().state().failures; }

int DumpRunner::run()
{
    QString error;
    // Done before the first wait, so that the actions and the screenshot meet the window in its
    // requested size.
    if (!args_.size.isEmpty())
        window_.resize(args_.size);
    // Zero as the starting counts lets a page that was shown before this call satisfy the wait at
    // once.
    if (!waitForPage(0, 0, kLoadTimeoutMs))
        error = QStringLiteral("timed out waiting for the first page");
    else if (window_.failures() > 0 && window_.tablesShown() == 0)
        error = probe().statusText();
    // Text sorts naturally unless --sort-order says otherwise, whatever
    // the viewer's settings hold.
    if (vantor::ViewerAutomation* viewer = probe().automation(); viewer && error.isEmpty())
        viewer->setSortByCodePoints(false);
    for (const DumpAction& action : args_.actions) {
        if (!error.isEmpty())
            break;
        // Each action meets a quiet view, as a user's does: a page read again
        // on its own (after a change of reading, say) would otherwise take
        // the click meant for the next page.
        if (!waitUntil([this] { return !probe().busy(); }, kLoadTimeoutMs)) {
            error = QStringLiteral("timed out waiting for the view to settle");
            break;
        }
        // The return value is not used: the loop goes by the error text. A handler that wants the
        // run to stop must therefore set one, and returning false is not enough.
        perform(action, error);
    }
    // Taken after a failed action too, so the picture shows where the run stopped.
    if (!args_.screenshot.isEmpty() && !screenshot().save(args_.screenshot))
        error = QStringLiteral("cannot write the screenshot %1").arg(args_.screenshot);

    QJsonObject json = result();
    // Both parts are needed: a load can fail without any handler setting a text, and an action can
    // fail on a file that loaded well.
    const bool ok = error.isEmpty() && window_.loadState() == vantor::code(vantor::LoadState::Loaded);
    json.insert(QStringLiteral("ok"), ok);
    QTextStream(stdout) << QJsonDocument(json).toJson(QJsonDocument::Indented);
    if (!ok) {
        // The reason falls back from the handler's text to the status line, and to a fixed wording
        // when that is empty too.
        if (error.isEmpty())
            error = probe().statusText();
        QTextStream(stderr) << "brisolo-preview: " << (error.isEmpty() ? QStringLiteral("load failed") : error)
                            << Qt::endl;
        return 1;
    }
    return 0;
}

// Sends each kind to its handler. Search options such as the regex flag only set a member here and
// take effect with the next search, so they must come before it on the command line.
bool DumpRunner::perform(const DumpAction& action, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    using Kind = DumpAction::Kind;
    switch (action.kind) {
    case Kind::Table: {
        // Read before the table is opened, so that a page or failure arriving during the call is
        // still counted as new.
        const int shown = window_.tablesShown(), failed = window_.failures();
        if (!viewer || !viewer->openTable(action.text)) {
            error = QStringLiteral("no table named \"%1\"").arg(action.text);
            return false;
        }
        if (!waitForPage(shown, failed, kLoadTimeoutMs)) {
            error = QStringLiteral("timed out opening table \"%1\"").arg(action.text);
            return false;
        }
        return true;
    }
    case Kind::Next:
        return pageMove(PageMove::Next, action.count, error);
    case Kind::Prev:
        return pageMove(PageMove::Previous, action.count, error);
    case Kind::First:
        return pageMove(PageMove::First, 1, error);
    case Kind::Last:
        return pageMove(PageMove::Last, 1, error);
    case Kind::Sort:
        return sortBy(action.text, error);
    case Kind::SortOrder:
        // Any text other than "codepoint" chooses the natural order.
        return chooseSortOrder(action.text == QLatin1String(kCodePointOrder), error);
    case Kind::Filter: {
        if (!viewer || !viewer->filterPage(action.text)) {
            error = QStringLiteral("the viewer has no search field");
            return false;
        }
        // The text gives no signal to wait for, so this is a plain pause: 400 ms covers the search
        // bar's 150 ms and leaves 250 ms for the filtering. The timeout is set a second later so
        // that the elapsed time, not the timeout, ends the wait.
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() >= kFilterSettleMs; }, kFilterSettleMs + 1000);
        return true;
    }
    case Kind::Search:
        return search(action.text, error);
    case Kind::SearchColumn:
        nextColumn_ = action.text;
        return true;
    case Kind::Where:
        return where(action.text, error);
    case Kind::Regex:
        nextRegex_ = true;
        return true;
    case Kind::MatchCase:
        nextMatchCase_ = true;
        return true;
    case Kind::WaitSearch:
        return waitSearch(error);
    case Kind::GoTo:
        return goTo(action.row, error);
    case Kind::Profile:
        return profile(action.text, error);
    case Kind::WaitProfile:
        return waitProfile(action.count, error);
    case Kind::ProfileValue:
    case Kind::ProfileBin:
        return clickProfile(action.kind == Kind::ProfileBin, action.count, error);
    case Kind::Export:
        return saveView(action.text, error);
    case Kind::Select:
        return select(action.text, error);
    case Kind::Copy:
        return copy(action.text, error);
    case Kind::Detail:
        return openDetail(action.text, error);
    case Kind::ShowTables:
        return showTables(error);
    case Kind::WaitTotal: {
        // A failed count or index never delivers a total.
        const auto totalLost = [this] { return probe().state().totalLost(); };
        // Known, and what the total brought about (a page read again) landed.
        const auto known = [this] {
            // One copy of the state serves both tests, so total and busy belong to the same
            // moment.
            const vantor::ViewerState state = probe().state();
            return state.total.has_value() && !state.busy();
        };
        const int failed = vantor::code(vantor::LoadState::Failed);
        // A failed load ends the wait without an error text. The run still reports it, because its
        // ok asks for the Loaded state.
        if (!waitUntil([&] { return known() || window_.loadState() == failed || totalLost(); }, kTotalTimeoutMs)) {
            error = QStringLiteral("timed out waiting for the total row count");
            return false;
        }
        // A known total wins: a loss matters only while there is no settled total to report.
        if (!known() && totalLost()) {
            error = QStringLiteral("the total row count is not available: %1")
                        .arg(probe().statusText());
            return false;
        }
        return true;
    }
    }
    return true;
}

// Makes up to the given number of moves, each landing before the next. With a count of 5 on page 2
// of 4, the view goes to 3 and 4, the third move is refused, and the action still succeeds.
bool DumpRunner::pageMove(PageMove move, int times, QString& error)
{
    for (int i = 0; i < times; ++i) {
        // Read anew for each move, so an earlier failure does not end the later ones.
        const int failed = window_.failures();
        vantor::ViewerAutomation* viewer = probe().automation();
        // A disabled button is a page that does not exist: stay where we are.
        if (!viewer || !viewer->movePage(move))
            return true;
        // A page that turns out empty (rows deleted meanwhile) sends the host
        // nothing; the move is over when nothing is in flight any more.
        if (!waitUntil([&] { return !probe().busy(); }, kLoadTimeoutMs)) {
            error = QStringLiteral("timed out waiting for a page");
            return false;
        }
        // A failed page ends the remaining moves but sets no error, so the actions after this one
        // still run.
        if (window_.failures() > failed)
            return true;
    }
    return true;
}

bool DumpRunner::chooseSortOrder(bool codePoints, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer) {
        error = QStringLiteral("the viewer cannot sort");
        return false;
    }
    // A sorted view sorts again in the order chosen.
    viewer->setSortByCodePoints(codePoints);
    // Sorting may have to read the whole file, hence the longer of the two timeouts.
    if (!waitUntil([&] { return !probe().busy(); }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out sorting again");
        return false;
    }
    return true;
}

// Reaches the wanted order by clicking the header and comparing the state after each click. From
// an unsorted view, "price:desc" takes two clicks: ascending, then descending. A view already in
// that order takes none.
bool DumpRunner::sortBy(const QString& argument, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer) {
        error = QStringLiteral("no viewer to sort");
        return false;
    }
    // "none": the file's own order, which a click on the sorted column
    // cycles back to.
    std::optional<vantor::SortState> wanted;
    // Stays -1 only for "none" on an unsorted view. Wanted and current order are then both empty,
    // the loop below does not run, and the -1 is never clicked.
    int column = -1;
    if (argument == QLatin1String(kSortNone)) {
        if (const std::optional<vantor::SortState> now = probe().state().sort)
            column = now->column;
    } else {
        // The suffix ":desc" is five characters long, so "price:desc" leaves the name "price".
        const bool descending = argument.endsWith(QLatin1String(":desc"));
        const QString name = descending ? argument.chopped(5) : argument;
        column = probe().columnIndex(name);
        if (column < 0) {
            error = QStringLiteral("no column \"%1\"").arg(name);
            return false;
        }
        wanted = vantor::SortState{column, !descending};
    }
    // A click goes ascending, descending, then back to the file's order:
    // at most that many clicks reach any of them. A click that changes
    // nothing was refused, and the status line says why.
    for (int click = 0; click < kSortStates && probe().state().sort != wanted; ++click) {
        const std::optional<vantor::SortState> before = probe().state().sort;
        viewer->sortByColumn(column);
        // The next click depends on the order this one produced, so it has to land first.
        if (!waitUntil([&] { return !probe().busy(); }, kTotalTimeoutMs)) {
            error = QStringLiteral("timed out sorting by \"%1\"").arg(argument);
            return false;
        }
        // Leaves with success although the order was not reached, so a refused sort does not stop
        // the run; the "sort" entry of the result shows what is in force.
        if (probe().state().sort == before)
            break;
    }
    return true;
}

// Takes two corners in any order: "5,2:3,4" becomes rows 3 to 5 and columns 2 to 4. The indexing
// below relies on the argument having both corners, each with its comma.
bool DumpRunner::select(const QString& argument, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    const QStringList corners = argument.split(QLatin1Char(':'));
    const QStringList a = corners.value(0).split(QLatin1Char(','));
    const QStringList b = corners.value(1).split(QLatin1Char(','));
    const int r1 = qMin(cellIndex(a[0]), cellIndex(b[0])), r2 = qMax(cellIndex(a[0]), cellIndex(b[0]));
    const int c1 = qMin(cellIndex(a[1]), cellIndex(b[1])), c2 = qMax(cellIndex(a[1]), cellIndex(b[1]));
    if (!viewer || !viewer->selectCells(r1, c1, r2, c2)) {
        error = QStringLiteral("the selection %1 lies outside the table on screen").arg(argument);
        return false;
    }
    return true;
}

bool DumpRunner::copy(const QString& format, QString& error)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied before the watch below is connected, so that text left from earlier is not taken for
    // this copy.
    clipboard->clear();
    // Ctrl+C for tsv; the context menu's entries for the others.
    const std::pair<const char*, vantor::CopyFormat> formats[] = {{"tsv", vantor::CopyFormat::Tsv},
                                                                  {"headers", vantor::CopyFormat::WithHeaders},
                                                                  {"csv", vantor::CopyFormat::Csv},
                                                                  {"markdown", vantor::CopyFormat::Markdown}};
    // An unknown format finds no entry and ends below as "nothing to copy", without asking the
    // viewer.
    const auto entry = std::find_if(std::begin(formats), std::end(formats),
                                    [&format](const auto& e) { return format == QLatin1String(e.first); });
    bool written = false;
    // The lambda writes to a local variable and the clipboard outlives this call, so every way out
    // from here on must disconnect it first.
    const QMetaObject::Connection watch =
        QObject::connect(clipboard, &QClipboard::dataChanged, [&written] { written = true; });
    const int failuresBefore = failureCount();
    vantor::ViewerAutomation* viewer = probe().automation();
    const vantor::CopyStart start = viewer && entry != std::end(formats) ? viewer->copySelection(entry->second)
                                                                          : vantor::CopyStart::NoTable;
    if (start == vantor::CopyStart::NoTable) {
        QObject::disconnect(watch);
        error = QStringLiteral("nothing to copy");
        return false;
    }
    // Set even when nothing is selected: the result then has an empty "clipboard" entry, while a
    // run that copied nothing at all has no such entry.
    copied_ = true;
    // With nothing selected the viewer copies nothing: there is no answer to wait for.
    if (start == vantor::CopyStart::NothingSelected) {
        QObject::disconnect(watch);
        clipboard_.clear();
        return true;
    }
    // Shortened cells are read again in full first, so the copy may land
    // later; a copy of empty cells writes an empty text, which counts too.
    waitUntil([&] { return written || !clipboard->text().isEmpty() || failureCount() > failuresBefore; },
              kLoadTimeoutMs);
    QObject::disconnect(watch);
    // Kept in a member because the result is built after the remaining actions, when the system
    // clipboard may hold something else.
    clipboard_ = clipboard->text();
    return true;
}

bool DumpRunner::openDetail(const QString& cell, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    // value() gives an empty string for a missing part, which cellIndex turns into -1, so a cell
    // without a comma causes no access outside the list.
    const QStringList at = cell.split(QLatin1Char(','));
    if (!viewer || !viewer->openCellDetail(cellIndex(at.value(0)), cellIndex(at.value(1)))) {
        error = QStringLiteral("the cell %1 lies outside the table on screen").arg(cell);
        return false;
    }
    // A detail that failed counts as answered too; only a missing one or one still being read
    // keeps the wait going.
    const auto answered = [this] {
        const std::optional<vantor::CellDetailState> detail = probe().state().detail;
        return detail && detail->phase != vantor::CellDetailState::Phase::Reading;
    };
    if (!waitUntil(answered, kLoadTimeoutMs)) {
        error = QStringLiteral("timed out reading the cell %1").arg(cell);
        return false;
    }
    return true;
}

bool DumpRunner::showTables(QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer || !viewer->showTableList()) {
        error = QStringLiteral("the file has no list of tables");
        return false;
    }
    return true;
}

QPixmap DumpRunner::screenshot() const
{
    // grab() draws the window and its child widgets. Open lists and menus are top-level windows of
    // their own, so they are painted on top in the loop below.
    QPixmap picture = window_.grab();
    QPainter painter(&picture);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window_ || !top->isVisible() || !(top->windowType() == Qt::Popup))
            continue;
        // Drawn where it stands over the window, in the window's pixel ratio.
        const QPoint at = top->mapToGlobal(QPoint(0, 0)) - window_.mapToGlobal(QPoint(0, 0));
        // A popup at (300, 250) on screen over a window at (100, 100) is drawn at (200, 150).
        painter.drawPixmap(at, top->grab());
    }
    return picture;
}

QJsonObject DumpRunner::result() const
{
    // The this-> is needed: within its own initializer the name already means the local variable,
    // which hides the method from here on.
    const ViewerProbe probe = this->probe();
    QJsonObject json;
    QJsonArray facts;
    for (const auto& [name, value] : window_.facts())
        facts.append(QJsonArray{name, value});
    json.insert(QStringLiteral("file"), window_.currentFile());
    json.insert(QStringLiteral("facts"), facts);
    json.insert(QStringLiteral("status"), probe.statusText());
    json.insert(QStringLiteral("tables"), QJsonArray::fromStringList(probe.tables()));
    const QString table = probe.currentTable();
    // An empty name means that no table is current and is written as null instead of an empty
    // string.
    json.insert(QStringLiteral("currentTable"), table.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(table));
    json.insert(QStringLiteral("page"), optionalNumber(probe.page()));
    json.insert(QStringLiteral("pages"), optionalNumber(probe.pages()));
    json.insert(QStringLiteral("total"), optionalNumber(probe.total()));
    json.insert(QStringLiteral("columns"), QJsonArray::fromStringList(probe.columns()));
    json.insert(QStringLiteral("rows"), probe.rows());
    json.insert(QStringLiteral("rowNumbers"), probe.rowNumbers());
    json.insert(QStringLiteral("current"), probe.current());
    json.insert(QStringLiteral("sort"), probe.sortJson());
    json.insert(QStringLiteral("search"), probe.searchJson());
    json.insert(QStringLiteral("filters"), probe.filtersJson());
    json.insert(QStringLiteral("profile"), probe.profileJson());
    json.insert(QStringLiteral("export"), probe.saveJson());
    // A negative time stands for no first page measured and becomes null; 0 is a real measurement
    // and stays a number.
    json.insert(QStringLiteral("firstPageMs"),
                window_.firstPageMs() >= 0 ? QJsonValue(static_cast<double>(window_.firstPageMs()))
                                           : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("textViewRequests"), window_.textViewRequests());
    if (copied_)
        json.insert(QStringLiteral("clipboard"), clipboard_);
    json.insert(QStringLiteral("views"), QJsonArray::fromStringList(probe.state().views));
    json.insert(QStringLiteral("detail"), probe.detailJson());
    json.insert(QStringLiteral("window"), QJsonObject{{QStringLiteral("width"), window_.width()},
                                                      {QStringLiteral("height"), window_.height()},
                                                      {QStringLiteral("factsShown"), window_.factsShown()}});
    return json;
}
