/*
 * Takes a save of the paged view from the request to its final note. ask gathers a request from
 * the dialog and hands it to start, which settles the format and the columns, gives the job to the
 * session and records a running state. The session's progress and end signals then update that
 * state, and each update renews the status line's note and emits changed. Refusals show a note too
 * but leave the state alone, so it still tells of the last save that started.
 */
#include "plugin/SaveController.h"

#include "contract/HostProtocol.h"
#include "export/ExportFormat.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/SaveViewDialog.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTimer>
#include <QWidget>

namespace bso::plugin {

namespace {

// How long the note of a save that succeeded stays.
constexpr int kSavedNoteMs = 8000;

} // namespace

SaveController::SaveController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions)
    : QObject(viewer)
    , viewer_(viewer)
    , parts_(parts)
{
    connect(parts_.session, &session::ViewSession::saveProgressed, this, &SaveController::onProgress);
    connect(parts_.session, &session::ViewSession::saveEnded, this,
            [this](bool saved, qint64 rows, const QString& target, core::FailureKind, const QString& error) {
                onEnded(saved, rows, target, error);
            });
    connect(parts_.statusBar, &ui::StatusBar::cancelSaveRequested, this, &SaveController::cancel);
    // Counting on here makes a pending hide timer stale, so it cannot take away a note shown after
    // this dismissal.
    connect(parts_.statusBar, &ui::StatusBar::saveNoteDismissed, this, [this] {
        ++notes_;
        parts_.statusBar->setSaveNote(std::nullopt);
    });
    QAction* action = actions.registerAction(
        QLatin1String(kActionId), tr("Save View As\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { ask(); }, false);
    action->setProperty(vantor::kMenuProperty, QLatin1String(vantor::kFileMenu));
    parts_.renderer->addCellAction(action);
}

void SaveController::openView(const QString& path, const QString& table)
{
    viewPath_ = path;
    viewTable_ = table;
}

void SaveController::ask()
{
    if (!parts_.session->isPaged()) {
        showRefusal(tr("There is no view to save"));
        return;
    }
    // The suggestion lies beside the viewed file. For "shop.db" with table "orders" it is
    // "shop-orders-view.csv"; without a table, "a.b.csv" gives "a.b-view.csv", since only the last
    // extension is dropped.
    const QFileInfo viewed(viewPath_);
    const QString base = viewed.completeBaseName() + (viewTable_.isEmpty() ? QString() : QLatin1Char('-') + viewTable_);
    const QString suggested = viewed.absoluteDir().filePath(base + QStringLiteral("-view.csv"));
    // The total can be unknown here, and the summary then says "every row" instead of a number.
    const std::optional<int64_t> total = parts_.session->pager().total;
    const QString rows = total ? tr("%1 rows").arg(QLocale().toString(qlonglong(*total))) : tr("every row");
    const QString summary = tr("Saves the view as it is on screen: %1, in the order shown, with the search and "
                               "the filter in force.")
                                .arg(rows);
    ui::SaveViewDialog dialog(viewer_, suggested, summary);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ui::SaveViewDialog::Choice choice = dialog.choice();
    vantor::SaveRequest request;
    request.path = choice.path;
    request.format = choice.format;
    request.header = choice.header;
    request.crlf = choice.crlf;
    QString error;
    if (!start(request, error))
        showRefusal(error);
}

void SaveController::showNote()
{
    if (!state_)
        return;
    ui::StatusBar::SaveNote note;
    note.rows = state_->rows;
    if (state_->total)
        note.total = *state_->total;
    note.file = QFileInfo(state_->path).fileName();
    note.error = state_->error;
    note.phase = state_->running ? ui::StatusBar::SaveNote::Phase::Running
        : state_->complete       ? ui::StatusBar::SaveNote::Phase::Saved
                                 : ui::StatusBar::SaveNote::Phase::Failed;
    parts_.statusBar->setSaveNote(note);
    // The timer remembers the number of its own note. If note 5 is a finished save and a new save
    // shows note 6 within the eight seconds, the timer finds 6 and leaves it. Running and failed
    // notes get no timer and stay until replaced or dismissed.
    const uint64_t shown = ++notes_;
    if (note.phase == ui::StatusBar::SaveNote::Phase::Saved) {
        QTimer::singleShot(kSavedNoteMs, this, [this, shown] {
            if (notes_ == shown)
                parts_.statusBar->setSaveNote(std::nullopt);
        });
    }
}

void SaveController::showRefusal(const QString& error)
{
    ui::StatusBar::SaveNote note;
    note.phase = ui::StatusBar::SaveNote::Phase::Failed;
    note.error = error;
    ++notes_;
    parts_.statusBar->setSaveNote(note);
}

bool SaveController::start(const vantor::SaveRequest& request, QString& error)
{
    const std::string path = request.path.toStdString();
    // An empty format means the path's extension decides; a named format wins over the extension,
    // so "out.txt" with "csv" is written as csv.
    const std::optional<exporting::ExportFormat> format = request.format.isEmpty()
        ? exporting::formatOfPath(path)
        : exporting::formatNamed(request.format.toStdString());
    if (!format) {
        error = request.format.isEmpty()
            ? QStringLiteral("Choose a format: the file name's extension names none (csv, tsv, jsonl, md, xlsx)")
            : QStringLiteral("Unknown format \"%1\" (csv, tsv, jsonl, md, xlsx)").arg(request.format);
        return false;
    }
    exporting::ExportRequest asked;
    asked.target = path;
    asked.options.format = *format;
    asked.options.header = request.header;
    asked.options.crlf = request.crlf;
    asked.columns = shownColumns();
    // The state is replaced only once the session has accepted the job, so a refused start keeps
    // what was known of the earlier save.
    if (!parts_.session->saveView(std::move(asked), error))
        return false;
    vantor::SaveState state;
    state.path = request.path;
    state.format = QString::fromLatin1(exporting::formatName(*format));
    state.running = true;
    state_ = state;
    showNote();
    emit changed(*state_);
    return true;
}

void SaveController::cancel() { parts_.session->cancelSave(); }

std::vector<int> SaveController::shownColumns() const
{
    // The header's sections may have been dragged into another order.
    std::vector<int> columns;
    // Walks the positions on screen and collects model columns. With columns 0, 1, 2 dragged into
    // the order 2, 0, 1 and column 0 hidden, the result is 2, 1.
    const QHeaderView* header = parts_.renderer->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

void SaveController::onProgress(qint64 rows, qint64 total)
{
    // Only a running save takes progress; a report after the end would otherwise turn a finished
    // note back.
    if (!state_ || !state_->running)
        return;
    state_->rows = rows;
    // A negative total stands for one not known yet.
    state_->total = total >= 0 ? std::optional<int64_t>(total) : std::nullopt;
    showNote();
    emit changed(*state_);
}

void SaveController::onEnded(bool saved, qint64 rows, const QString& target, const QString& error)
{
    if (!state_ || !state_->running)
        return;
    state_->path = target;
    state_->running = false;
    state_->complete = saved;
    state_->rows = rows;
    // The rows written are the exact total once the save succeeded, even if none was known before.
    // After a failure the last reported total stays beside the rows reached.
    if (saved)
        state_->total = rows;
    state_->error = saved ? QString() : error;
    showNote();
    emit changed(*state_);
}

} // namespace bso::plugin
