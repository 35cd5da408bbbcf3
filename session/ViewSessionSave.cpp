// Saving the view: when it may start, and what its progress reports.
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"

#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

// Returns false with the reason in error when the save is refused, and nothing is posted then.
// True means only that the save was handed to the source worker; its outcome comes later through
// saveEnded.
bool ViewSession::saveView(exporting::ExportRequest request, QString& error)
{
    if (!workers_->source() || !isPaged() || !hasShownPage_) {
        error = QStringLiteral("There is no view to save");
        return false;
    }
    if (save_.running) {
        error = QStringLiteral("A view is being saved; wait for it or cancel it first");
        return false;
    }
    const State now = state();
    if (now == State::Sorting || now == State::Recovering || search_->state() == Background::Running) {
        error = QStringLiteral("Wait for the sort or the search to end before saving the view");
        return false;
    }
    request.heldFiles.push_back(file_.path.toStdString());
    // A new id per save lets onSaveProgress drop reports of an earlier one: after save 4 comes 5,
    // and a late report for 4 no longer matches. The target is copied here because the request is
    // moved away in the next statement.
    save_ = {save_.id + 1, QString::fromStdString(request.target), true};
    workers_->toSource([id = save_.id, request = std::move(request)](SourceWorker* worker, uint64_t viewGen) {
        worker->saveView(viewGen, id, request);
    });
    return true;
}

void ViewSession::cancelSave()
{
    // The save still counts as running after this, so saveView keeps refusing until a final report
    // or endSave clears it.
    if (!save_.running)
        return;
    workers_->toSource([id = save_.id](SourceWorker* worker, uint64_t viewGen) { worker->cancelSave(viewGen, id); });
}

void ViewSession::onSaveProgress(uint64_t viewGen, uint64_t saveId, qlonglong rows, qlonglong total, bool complete,
                                 core::FailureKind failure, const QString& error)
{
    if (!isCurrent(viewGen) || saveId != save_.id || !save_.running)
        return;
    // A report that is neither complete nor failed is an interim one; anything else ends the save.
    if (!complete && failure == core::FailureKind::None) {
        emit saveProgressed(rows, total);
        return;
    }
    save_.running = false;
    emit saveEnded(complete, rows, save_.target, failure, error);
}

void ViewSession::endSave(const QString& why)
{
    if (!save_.running)
        return;
    // With the flag down, a later report for this save is ignored in onSaveProgress, so saveEnded
    // is not emitted twice.
    save_.running = false;
    emit saveEnded(false, 0, save_.target, core::FailureKind::Cancelled, why);
}

} // namespace bso::session
