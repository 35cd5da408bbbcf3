// Reads what a viewer shows through its widget tree, the way a test or a
// headless run looks at the screen: the table, the page label, the status
// line, the table list. The host knows the viewer only as a ViewerBase, and
// the viewer's widgets sit in the host's layouts, so the probe searches the
// area that holds those layouts.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

class ViewerProbe {
public:
    explicit ViewerProbe(QWidget* area) : viewer_(area) {}

    QComboBox* tableCombo() const;
    QTableView* tableView() const;
    QLineEdit* searchEdit() const;
    QLabel* sortLabel() const;
    // 0 first, 1 previous, 2 next, 3 last; null when the page bar is absent.
    QPushButton* pageButton(int which) const;

    QString statusText() const;
    QStringList tables() const;
    QString currentTable() const;
    QStringList columns() const;
    // Full cell texts of the rows in view order (after filter and sort).
    QJsonArray rows() const;
    // The page label's numbers; a page bar that is hidden means one page.
    std::optional<qint64> page() const;
    std::optional<qint64> pages() const;
    bool sorting() const;
    // Column index by header name or by its decimal position.
    int columnIndex(const QString& nameOrIndex) const;

private:
    QWidget* pageBar() const;
    QString pageLabelText() const;
    std::optional<qint64> pageLabelNumber(int part) const;

    QWidget* viewer_;
};
