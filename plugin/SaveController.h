// "Save view as…": the view on screen (the search and conditions in force,
// the order in force, every row) saved to a file while the user goes on;
// the session runs the save on the source worker and this keeps what the
// user asked for and how it stands.
#pragma once

#include "contract/ViewerAutomation.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace bso::session {
class ViewSession;
}

namespace bso::plugin {

class SaveController : public QObject {
    Q_OBJECT
public:
    SaveController(QWidget* viewer, session::ViewSession* session);

    // Starts saving as `request` asks; false with the reason when it cannot
    // start (the format unknown, the session refusing).
    bool start(const vantor::SaveRequest& request, QString& error);
    void cancel();
    // None until a save is asked for.
    const std::optional<vantor::SaveState>& state() const { return state_; }

signals:
    // The save started, wrote more rows or ended.
    void changed(const vantor::SaveState& state);

private:
    void onProgress(qint64 rows, qint64 total);
    void onEnded(bool saved, qint64 rows, const QString& target, const QString& error);

    session::ViewSession* session_;
    std::optional<vantor::SaveState> state_;
};

} // namespace bso::plugin
