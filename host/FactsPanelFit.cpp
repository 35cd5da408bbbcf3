/*
 * Hides the dock when the window gets narrower than kNarrowWidth and restores it when the width
 * returns, from events filtered on both widgets.
 */
#include "host/FactsPanelFit.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QResizeEvent>

FactsPanelFit::FactsPanelFit(QMainWindow& window, QDockWidget& dock, QAction& toggle)
    : QObject(&window)
    , window_(window)
    , dock_(dock)
{
    // Only triggered reports a choice made by hand: setVisible() in fitWidth changes the action's
    // check mark too, but does not emit it.
    connect(&toggle, &QAction::triggered, this, [this](bool shown) {
        wanted_ = shown;
        collapsed_ = false;
    });
    window_.installEventFilter(this);
    dock_.installEventFilter(this);
}

bool FactsPanelFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Resize)
        fitWidth(static_cast<QResizeEvent*>(event)->size().width());
    // The panel's close button closes it: the user's choice.
    if (watched == &dock_ && event->type() == QEvent::Close) {
        wanted_ = false;
        collapsed_ = false;
    }
    return QObject::eventFilter(watched, event);
}

void FactsPanelFit::fitWidth(int width)
{
    const bool narrow = width < kNarrowWidth;
    // Acts only on a crossing: a panel reopened at 700 stays at 650.
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    collapsed_ = narrow && wanted_;
    dock_.setVisible(wanted_ && !narrow);
}
