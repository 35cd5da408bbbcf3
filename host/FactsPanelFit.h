// How the facts panel gives way to the table on a narrow window. Below
// kNarrowWidth the panel collapses on its own, so that the table keeps the
// width; when the window is wide again it comes back, unless the user hid it
// meanwhile. The user's own choice (View > File facts, the panel's close
// button) always holds: shown on a narrow window it stays until the window
// narrows again.
//
// Collapsing rather than moving the panel below the table: at the narrow
// sizes this is for the window is short too (500 x 400 leaves the table
// about 200 pixels of height under the bars), and a panel of a dozen rows
// below it would take the table's rows instead of its columns.
#pragma once

#include <QObject>

class QAction;
class QDockWidget;
class QMainWindow;

class FactsPanelFit : public QObject {
    Q_OBJECT
public:
    // Window widths below this collapse the panel (device-independent pixels).
    static constexpr int kNarrowWidth = 760;

    // `toggle`: the action that shows and hides the panel by hand.
    FactsPanelFit(QMainWindow& window, QDockWidget& dock, QAction& toggle);

    // Whether the panel is collapsed for want of width.
    bool collapsed() const { return collapsed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitWidth(int width);

    QMainWindow& window_;
    QDockWidget& dock_;
    // The user's choice: shown or hidden.
    bool wanted_ = true;
    bool narrow_ = false;
    bool collapsed_ = false;
};
