#include "host/DumpRunner.h"

#include "host/HostWindow.h"
#include "host/ViewerProbe.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kLoadTimeoutMs = 120'000;
constexpr int kTotalTimeoutMs = 900'000;
// The search bar reports its text after a 150 ms pause.
constexpr int kFilterSettleMs = 400;

enum PageButton { First = 0, Prev = 1, Next = 2, Last = 3 };

QJsonValue optionalNumber(const std::optional<qint64>& value)
{
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

// Numbers in the fact rows carry the locale's digit grouping.
std::optional<qint64> parseGrouped(QString text)
{
    text.remove(QLocale().groupSeparator());
    text.remove(QLatin1Char(','));
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

DumpRunner::DumpRunner(HostWindow& window, const PreviewArguments& args)
    : window_(window)
    , args_(args)
{
}

bool DumpRunner::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&window_, &HostWindow::commandReceived, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
    return done();
}

bool DumpRunner::waitForPage(int shownBefore, int failedBefore, int timeoutMs)
{
    return waitUntil(
        [&] { return window_.tablesShown() > shownBefore || window_.failures() > failedBefore; }, timeoutMs);
}

std::optional<qint64> DumpRunner::knownTotal() const
{
    // "1,234", "1,234 (Total: 5,000)" or "500+" (not known yet).
    for (const auto& [name, value] : window_.facts()) {
        if (name != QLatin1String("Rows"))
            continue;
        if (value.endsWith(QLatin1Char('+')))
            return std::nullopt;
        static const QRegularExpression total(QStringLiteral("\\(Total: ([^)]*)\\)"));
        const QRegularExpressionMatch match = total.match(value);
        return parseGrouped(match.hasMatch() ? match.captured(1) : value);
    }
    return std::nullopt;
}

int DumpRunner::run()
{
    QString error;
    if (!waitForPage(0, 0, kLoadTimeoutMs))
        error = QStringLiteral("timed out waiting for the first page");
    else if (window_.failures() > 0 && window_.tablesShown() == 0)
        error = ViewerProbe(window_.viewerArea()).statusText();
    for (const DumpAction& action : args_.actions) {
        if (!error.isEmpty())
            break;
        perform(action, error);
    }
    if (!args_.screenshot.isEmpty() && !window_.grab().save(args_.screenshot))
        error = QStringLiteral("cannot write the screenshot %1").arg(args_.screenshot);

    QJsonObject json = result();
    const bool ok = error.isEmpty() && window_.loadState() == 1;
    json.insert(QStringLiteral("ok"), ok);
    QTextStream(stdout) << QJsonDocument(json).toJson(QJsonDocument::Indented);
    if (!ok) {
        if (error.isEmpty())
            error = ViewerProbe(window_.viewerArea()).statusText();
        QTextStream(stderr) << "brisolo-preview: " << (error.isEmpty() ? QStringLiteral("load failed") : error)
                            << Qt::endl;
        return 1;
    }
    return 0;
}

bool DumpRunner::perform(const DumpAction& action, QString& error)
{
    ViewerProbe probe(window_.viewerArea());
    using Kind = DumpAction::Kind;
    switch (action.kind) {
    case Kind::Table: {
        QComboBox* combo = probe.tableCombo();
        const int index = combo ? combo->findText(action.text, Qt::MatchExactly) : -1;
        if (index < 0) {
            error = QStringLiteral("no table named \"%1\"").arg(action.text);
            return false;
        }
        const int shown = window_.tablesShown(), failed = window_.failures();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        if (!waitForPage(shown, failed, kLoadTimeoutMs)) {
            error = QStringLiteral("timed out opening table \"%1\"").arg(action.text);
            return false;
        }
        return true;
    }
    case Kind::Next:
        return pageMove(Next, action.count, error);
    case Kind::Prev:
        return pageMove(Prev, action.count, error);
    case Kind::First:
        return pageMove(First, 1, error);
    case Kind::Last:
        return pageMove(Last, 1, error);
    case Kind::Sort:
        return sortBy(action.text, error);
    case Kind::Filter: {
        QLineEdit* edit = probe.searchEdit();
        if (!edit) {
            error = QStringLiteral("the viewer has no search field");
            return false;
        }
        edit->setText(action.text);
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() >= kFilterSettleMs; }, kFilterSettleMs + 1000);
        return true;
    }
    case Kind::Select:
        return select(action.text, error);
    case Kind::Copy:
        return copy(action.text, error);
    case Kind::WaitTotal: {
        // A failed count or index never delivers a total; the viewer says so
        // only in its status bar.
        const auto totalLost = [this] {
            const QString status = ViewerProbe(window_.viewerArea()).statusText();
            return status.contains(QLatin1String("Row count failed")) || status.startsWith(QLatin1String("Indexing error"));
        };
        if (!waitUntil([&] { return knownTotal().has_value() || window_.loadState() == 2 || totalLost(); },
                       kTotalTimeoutMs)) {
            error = QStringLiteral("timed out waiting for the total row count");
            return false;
        }
        if (!knownTotal() && totalLost()) {
            error = QStringLiteral("the total row count is not available: %1")
                        .arg(ViewerProbe(window_.viewerArea()).statusText());
            return false;
        }
        return true;
    }
    }
    return true;
}

bool DumpRunner::pageMove(int button, int times, QString& error)
{
    for (int i = 0; i < times; ++i) {
        QPushButton* target = ViewerProbe(window_.viewerArea()).pageButton(button);
        // A disabled button is a page that does not exist: stay where we are.
        if (!target || !target->isEnabled() || target->isHidden())
            return true;
        const int shown = window_.tablesShown(), failed = window_.failures();
        const QString statusBefore = ViewerProbe(window_.viewerArea()).statusText();
        target->click();
        // A page that turns out empty (rows deleted meanwhile) sends the host
        // nothing; the status line says so instead.
        const bool answered = waitUntil(
            [&] {
                if (window_.tablesShown() > shown || window_.failures() > failed)
                    return true;
                const QString status = ViewerProbe(window_.viewerArea()).statusText();
                return status != statusBefore && status.contains(QLatin1String("No more rows exist"));
            },
            kLoadTimeoutMs);
        if (!answered) {
            error = QStringLiteral("timed out waiting for a page");
            return false;
        }
        if (window_.tablesShown() == shown)
            return true;
        if (window_.failures() > failed)
            return true;
    }
    return true;
}

bool DumpRunner::sortBy(const QString& argument, QString& error)
{
    ViewerProbe probe(window_.viewerArea());
    const bool descending = argument.endsWith(QLatin1String(":desc"));
    const QString name = descending ? argument.chopped(5) : argument;
    const int column = probe.columnIndex(name);
    QTableView* view = probe.tableView();
    if (column < 0 || !view) {
        error = QStringLiteral("no column \"%1\"").arg(name);
        return false;
    }
    // The first click on a column sorts it ascending, the second descending.
    for (int click = 0; click < (descending ? 2 : 1); ++click) {
        const int shown = window_.tablesShown(), failed = window_.failures();
        QElapsedTimer clock;
        clock.start();
        emit view->horizontalHeader()->sectionClicked(column);
        const bool settled = waitUntil(
            [&] {
                if (window_.tablesShown() > shown || window_.failures() > failed)
                    return true;
                return clock.elapsed() > 200 && !ViewerProbe(window_.viewerArea()).sorting();
            },
            kTotalTimeoutMs);
        if (!settled) {
            error = QStringLiteral("timed out sorting by \"%1\"").arg(name);
            return false;
        }
    }
    return true;
}

bool DumpRunner::select(const QString& argument, QString& error)
{
    QTableView* view = ViewerProbe(window_.viewerArea()).tableView();
    QAbstractItemModel* model = view ? view->model() : nullptr;
    const QStringList corners = argument.split(QLatin1Char(':'));
    const QStringList a = corners.value(0).split(QLatin1Char(','));
    const QStringList b = corners.value(1).split(QLatin1Char(','));
    const int r1 = qMin(a[0].toInt(), b[0].toInt()), r2 = qMax(a[0].toInt(), b[0].toInt());
    const int c1 = qMin(a[1].toInt(), b[1].toInt()), c2 = qMax(a[1].toInt(), b[1].toInt());
    if (!model || r2 >= model->rowCount() || c2 >= model->columnCount()) {
        error = QStringLiteral("the selection %1 lies outside the table on screen").arg(argument);
        return false;
    }
    const QItemSelection selection(model->index(r1, c1), model->index(r2, c2));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(model->index(r1, c1), QItemSelectionModel::NoUpdate);
    return true;
}

bool DumpRunner::copy(const QString& format, QString& error)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    ViewerProbe probe(window_.viewerArea());
    QTableView* view = probe.tableView();
    if (!view) {
        error = QStringLiteral("nothing to copy");
        return false;
    }
    copied_ = true;
    // With nothing selected the viewer copies nothing: there is no answer to wait for.
    if (!view->selectionModel() || !view->selectionModel()->hasSelection()) {
        clipboard_.clear();
        return true;
    }
    view->setFocus();
    bool written = false;
    const QMetaObject::Connection watch =
        QObject::connect(clipboard, &QClipboard::dataChanged, [&written] { written = true; });
    if (format == QLatin1String("markdown"))
        QMetaObject::invokeMethod(view->parentWidget(), "copyAsMarkdown");
    else
        window_.viewer()->onCopyTriggered();
    // Shortened cells are read again in full first, so the copy may land
    // later; a copy of empty cells writes an empty text, which counts too.
    waitUntil(
        [&] {
            const QString status = ViewerProbe(window_.viewerArea()).statusText();
            return written || !clipboard->text().isEmpty() || status.startsWith(QLatin1String("Copy failed"));
        },
        kLoadTimeoutMs);
    QObject::disconnect(watch);
    clipboard_ = clipboard->text();
    return true;
}

QJsonObject DumpRunner::result() const
{
    ViewerProbe probe(window_.viewerArea());
    QJsonObject json;
    QJsonArray facts;
    for (const auto& [name, value] : window_.facts())
        facts.append(QJsonArray{name, value});
    json.insert(QStringLiteral("file"), window_.currentFile());
    json.insert(QStringLiteral("facts"), facts);
    json.insert(QStringLiteral("status"), probe.statusText());
    json.insert(QStringLiteral("tables"), QJsonArray::fromStringList(probe.tables()));
    const QString table = probe.currentTable();
    json.insert(QStringLiteral("currentTable"), table.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(table));
    json.insert(QStringLiteral("page"), optionalNumber(probe.page()));
    json.insert(QStringLiteral("pages"), optionalNumber(probe.pages()));
    json.insert(QStringLiteral("total"), optionalNumber(knownTotal()));
    json.insert(QStringLiteral("columns"), QJsonArray::fromStringList(probe.columns()));
    json.insert(QStringLiteral("rows"), probe.rows());
    json.insert(QStringLiteral("firstPageMs"),
                window_.firstPageMs() >= 0 ? QJsonValue(static_cast<double>(window_.firstPageMs()))
                                           : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("textViewRequests"), window_.textViewRequests());
    if (copied_)
        json.insert(QStringLiteral("clipboard"), clipboard_);
    return json;
}
