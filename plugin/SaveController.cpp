#include "plugin/SaveController.h"

#include "export/ExportFormat.h"
#include "session/ViewSession.h"

#include <QWidget>

namespace bso::plugin {

SaveController::SaveController(QWidget* viewer, session::ViewSession* session)
    : QObject(viewer)
    , session_(session)
{
    connect(session_, &session::ViewSession::saveProgressed, this, &SaveController::onProgress);
    connect(session_, &session::ViewSession::saveEnded, this,
            [this](bool saved, qint64 rows, const QString& target, core::FailureKind, const QString& error) {
                onEnded(saved, rows, target, error);
            });
}

bool SaveController::start(const vantor::SaveRequest& request, QString& error)
{
    const std::string path = request.path.toStdString();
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
    if (!session_->saveView(std::move(asked), error))
        return false;
    vantor::SaveState state;
    state.path = request.path;
    state.format = QString::fromLatin1(exporting::formatName(*format));
    state.running = true;
    state_ = state;
    emit changed(*state_);
    return true;
}

void SaveController::cancel() { session_->cancelSave(); }

void SaveController::onProgress(qint64 rows, qint64 total)
{
    if (!state_ || !state_->running)
        return;
    state_->rows = rows;
    state_->total = total >= 0 ? std::optional<int64_t>(total) : std::nullopt;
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
    if (saved)
        state_->total = rows;
    state_->error = saved ? QString() : error;
    emit changed(*state_);
}

} // namespace bso::plugin
