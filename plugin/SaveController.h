// "Save view as…" (the File menu, the cells' context menu, Ctrl+Shift+S):
// the view on screen (the search and conditions in force, the order in
// force, every row) saved to a file while the user goes on. A dialog asks
// for the file and its form; the session runs the save on the source
// worker; the status line shows "Saving… 43% Cancel", then what became of
// it. This keeps what the user asked for and how it stands.
#pragma once

#include "contract/ViewerAutomation.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace bso::session {
class ViewSession;
}

namespace bso::ui {
class ActionRegistry;
class StatusBar;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class SaveController : public QObject {
    Q_OBJECT
public:
    struct Parts {
        session::ViewSession* session = nullptr;
        ui::TableRenderer* renderer = nullptr;
        ui::StatusBar* statusBar = nullptr;
    };
    static constexpr const char* kActionId = "Brisolo.saveView";

    SaveController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions);

    // The file and table on screen, for the file the dialog suggests.
    void openView(const QString& path, const QString& table);
    // Asks for the file and its form, then saves.
    void ask();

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
    // The view's columns as the header shows them, in its order.
    std::vector<int> shownColumns() const;
    void onProgress(qint64 rows, qint64 total);
    void onEnded(bool saved, qint64 rows, const QString& target, const QString& error);
    // The status line's note of the state, or of a refusal.
    void showNote();
    void showRefusal(const QString& error);

    QWidget* viewer_;
    Parts parts_;
    std::optional<vantor::SaveState> state_;
    QString viewPath_;
    QString viewTable_;
    // Moves with every note, so that a late hide leaves a newer one.
    uint64_t notes_ = 0;
};

} // namespace bso::plugin
