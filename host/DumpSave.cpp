// The dump's "Save view as…": the dialog's answers given on the command
// line, then a wait until the save has ended.
#include "host/DumpRunner.h"

bool DumpRunner::saveView(const QString& path, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    if (!viewer) {
        error = QStringLiteral("the viewer cannot save this view");
        return false;
    }
    vantor::SaveRequest request;
    request.path = path;
    request.format = args_.exportFormat;
    request.header = args_.exportHeader;
    if (!viewer->saveView(request, error))
        return false;
    const auto ended = [this] {
        const std::optional<vantor::SaveState> save = probe().state().save;
        return save && save->ended();
    };
    if (!waitUntil(ended, kTotalTimeoutMs)) {
        viewer->cancelSave();
        error = QStringLiteral("timed out saving the view to %1").arg(path);
        return false;
    }
    const vantor::SaveState save = *probe().state().save;
    if (!save.complete) {
        error = save.error;
        return false;
    }
    return true;
}
