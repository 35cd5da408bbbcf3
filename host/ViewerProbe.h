// Reads what a viewer shows the way a test or a headless run looks at the
// screen: the table, the status line, the table list, found by the object
// names the viewer gives its widgets; and the state behind the screen (page,
// total, what is in flight), read from the viewer's "viewState" property.
// The host knows the viewer only as a ViewerBase, and the viewer's widgets
// sit in the host's layouts, so the probe searches the area that holds those
// layouts.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QTableView;

class ViewerProbe {
public:
    enum PageButton { First = 0, Prev = 1, Next = 2, Last = 3 };

    explicit ViewerProbe(QWidget* area) : viewer_(area) {}

    QComboBox* tableCombo() const;
    QTableView* tableView() const;
    QLineEdit* searchEdit() const;
    QLabel* sortLabel() const;
    // Null when the viewer has no page bar.
    QPushButton* pageButton(int which) const;

    QString statusText() const;
    QStringList tables() const;
    QString currentTable() const;
    QStringList columns() const;
    // Full cell texts of the rows in view order (after filter and sort).
    QJsonArray rows() const;
    // The row header's number of each row, in view order.
    QJsonArray rowNumbers() const;
    // The current cell: {"row": its row's number in the file, "column": its
    // column's name}; null without one.
    QJsonValue current() const;
    // A named child widget of the viewer (a button, a field).
    template <typename Widget>
    Widget* named(const char* name) const
    {
        return viewer_->findChild<Widget*>(QLatin1String(name));
    }
    // The search in force ("search" of the view state); empty when none.
    QVariantMap search() const;

    // The viewer's viewState property; empty when there is no viewer.
    QVariantMap state() const;
    // The page on screen and the page count; unknown while the total is.
    std::optional<qint64> page() const;
    std::optional<qint64> pages() const;
    std::optional<qint64> total() const;
    // A load, page move or sort is in flight.
    bool busy() const;
    bool sorting() const;
    // Column index by header name or by its decimal position.
    int columnIndex(const QString& nameOrIndex) const;

private:
    QObject* viewerObject() const;
    std::optional<qint64> stateNumber(const char* key) const;

    QWidget* viewer_;
};
