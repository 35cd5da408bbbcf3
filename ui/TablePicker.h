// A panel listing the tables of a database file, with a title, a filter
// field (shown for more than ten tables) and the list; reports the table
// the user picks.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace bso::ui {

class TablePicker : public QWidget {
    Q_OBJECT
public:
    explicit TablePicker(QWidget* parent = nullptr);

    void setTables(const QList<QString>& tables);
    void clear();
    void updateTheme(bool dark, double dpr);

    static constexpr int kFilterThreshold = 10;

signals:
    void tableSelected(const QString& name);

private:
    void setupUi();
    void applyFilter(const QString& text);
    QIcon tableIcon() const;

    QLabel* titleLabel = nullptr;
    QLineEdit* filterEdit = nullptr;
    QListWidget* list = nullptr;
    QVBoxLayout* boxLayout = nullptr;
    bool dark = false;
    double scale = 1.0;
};

} // namespace bso::ui
