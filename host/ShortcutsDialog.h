// The list of a viewer's keyboard shortcuts: every action the viewer put on
// itself, with its text and the keys it has now (the user's choice from the
// viewer's settings, or its default).
#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QTableWidget;

class ShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutsDialog(QWidget* parent = nullptr);

    // Lists the actions in the order given; an action without keys says so.
    void setActions(const QList<QAction*>& actions);

private:
    QTableWidget* table_ = nullptr;
};
