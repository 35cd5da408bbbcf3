// Saving the view: started by a request, then run in bounded steps that
// re-post themselves behind other requests, as the profile does, so that
// the table stays usable while a view of any size is written.
#include "workers/SourceWorker.h"

#include <QMetaObject>
#include <QThread>

namespace bso::workers {

namespace {

// Pages of the view a step writes, and the least gap between two reports.
constexpr int kSavePagesPerSlice = 4;
constexpr qint64 kSaveProgressIntervalMs = 200;

constexpr const char* kViewChangedText = "The view changed while it was being saved; the file was not saved";

} // namespace

void SourceWorker::emitSave(uint64_t viewGen, const core::Failure& failure)
{
    saveProgressTimer_.restart();
    const exporting::ExportProgress progress = save_ ? save_->progress() : exporting::ExportProgress {};
    emit saveProgress(viewGen, saveId_, progress.rows, progress.total.value_or(-1), progress.complete, failure.kind,
                      QString::fromStdString(failure.text));
}

void SourceWorker::postSaveSlice(uint64_t viewGen, uint64_t saveId)
{
    QMetaObject::invokeMethod(
        this, [this, viewGen, saveId] { saveSlice(viewGen, saveId); }, Qt::QueuedConnection);
}

void SourceWorker::saveView(uint64_t viewGen, uint64_t saveId, const exporting::ExportRequest& request)
{
    if (isViewStale(viewGen))
        return;
    if (save_)
        save_->cancel();
    save_.reset();
    saveId_ = saveId;
    if (!source_) {
        emitSave(viewGen, {core::FailureKind::InvalidInput, "No view to save"});
        return;
    }
    arm(viewGen, std::nullopt);
    core::Result<std::unique_ptr<exporting::ViewExport>> started = exporting::ViewExport::start(*source_, request);
    if (!started) {
        emitSave(viewGen, started.failure());
        return;
    }
    save_ = std::move(started.value());
    saveProgressTimer_.invalidate();
    emitSave(viewGen, {});
    postSaveSlice(viewGen, saveId);
}

void SourceWorker::saveSlice(uint64_t viewGen, uint64_t saveId)
{
    if (isViewStale(viewGen) || saveId != saveId_ || !save_ || !source_
        || QThread::currentThread()->isInterruptionRequested())
        return;
    arm(viewGen, std::nullopt);
    const core::Failure failed = save_->advance(kSavePagesPerSlice);
    if (finishHook_)
        finishHook_();
    if (isViewStale(viewGen))
        return;
    // A read that a newer request's interrupt stopped is read again.
    if (failed.kind == core::FailureKind::Cancelled) {
        postSaveSlice(viewGen, saveId);
        return;
    }
    const bool ended = failed.failed() || save_->progress().complete;
    if (ended || !saveProgressTimer_.isValid() || saveProgressTimer_.elapsed() >= kSaveProgressIntervalMs)
        emitSave(viewGen, failed);
    if (ended) {
        save_.reset();
        return;
    }
    postSaveSlice(viewGen, saveId);
}

void SourceWorker::cancelSave(uint64_t viewGen, uint64_t saveId)
{
    if (isViewStale(viewGen) || saveId != saveId_ || !save_)
        return;
    save_->cancel();
    emitSave(viewGen, {core::FailureKind::Cancelled, "Saving was cancelled; the file was not saved"});
    save_.reset();
}

void SourceWorker::dropSave(uint64_t viewGen)
{
    if (!save_)
        return;
    save_->cancel();
    if (!isViewStale(viewGen))
        emitSave(viewGen, {core::FailureKind::Cancelled, kViewChangedText});
    save_.reset();
}

} // namespace bso::workers
