// The viewer's widgets as a user meets them on screen, for the tests that
// type, click and press keys on them or check what a widget shows (a button
// enabled, a field with the focus). What the tests read of the view and the
// actions they take otherwise go through the viewer's automation surface
// (host/ViewerProbe.h).
#pragma once

#include "contract/ViewerAutomation.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

class ViewerWidgets {
public:
    // `area`: the widget whose layouts hold the viewer's widgets.
    explicit ViewerWidgets(QWidget* area) : area_(area) {}

    QTableView* tableView() const { return area_->findChild<QTableView*>(); }
    QLineEdit* searchEdit() const { return named<QLineEdit>("filterEdit"); }
    QComboBox* tableCombo() const { return named<QComboBox>("tableList"); }
    QLabel* sortLabel() const { return named<QLabel>("statusSorting"); }
    QPushButton* pageButton(vantor::PageMove move) const
    {
        static const char* const names[] = {"pageFirst", "pagePrev", "pageNext", "pageLast"};
        return named<QPushButton>(names[static_cast<int>(move)]);
    }
    template <typename Widget>
    Widget* named(const char* name) const
    {
        return area_->findChild<Widget*>(QLatin1String(name));
    }

private:
    QWidget* area_;
};
