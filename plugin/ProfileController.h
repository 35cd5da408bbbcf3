// The column profile: "Profile column" (the header's menu, the View menu,
// Ctrl+I) shows the profile pane beside the table for a column, and the
// session makes its profile over the view while the user goes on. A click
// on a common value or a histogram bar filters the view to its rows (the
// column's field in the filter row then shows the condition: `=value`, or
// `from..to`, which takes the bar's upper end too); a new column, or a new
// filter, replaces the profile on screen.
#pragma once

#include "contract/ViewerAutomation.h"
#include "session/ProfileView.h"

#include <QObject>
#include <QString>

#include <optional>

class QSplitter;
class QWidget;

namespace bso::session {
class ViewSession;
}

namespace bso::ui {
class ActionRegistry;
class ProfilePane;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {

class FilterController;

class ProfileController : public QObject {
    Q_OBJECT
public:
    struct Parts {
        session::ViewSession* session = nullptr;
        ui::TableRenderer* renderer = nullptr;
        FilterController* filters = nullptr;
        // The table's area, where the pane goes beside the table.
        QSplitter* area = nullptr;
    };
    // The id of "Profile column", which the host may put in its View menu.
    static constexpr const char* kActionId = "Brisolo.profileColumn";

    ProfileController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions);

    ui::ProfilePane* pane() const { return pane_; }
    // Shows the pane and profiles `column` (model coordinates).
    void open(int column);
    void close();
    // The pane is emptied and hidden: a new file or table.
    void reset();
    // Null while the pane is closed.
    std::optional<vantor::ProfileState> state() const;
    // A click on the common value, or histogram bar, `index`.
    bool activateValue(int index);
    bool activateBin(int index);
    void stop();

private:
    void onProfileChanged(const session::ProfileView& view);
    QString columnName(int column) const;
    void fitWidth();
    void filterByValue(const QString& text);
    void filterByBin(const core::HistogramBin& bin);
    // The filter's condition of a histogram bar.
    QString binCondition(const core::HistogramBin& bin) const;
    // The header's section a context menu was opened on, so that its
    // "Profile column" profiles that column rather than the current one.
    bool eventFilter(QObject* watched, QEvent* event) override;

    Parts parts_;
    ui::ProfilePane* pane_ = nullptr;
    // What the pane shows; none while it is closed.
    std::optional<session::ProfileView> shown_;
    // Set while the header's menu is open.
    std::optional<int> headerSection_;
};

} // namespace bso::plugin
