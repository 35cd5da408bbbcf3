// The list of a database's tables and views, shown as a combo box at the
// start of the search bar. It holds one entry per table (name, note,
// summary, kind), in the order the parser listed them, and reports the one
// the user picks.
#pragma once

#include "core/TableRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QWidget;

namespace bso::plugin {

class TableList : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QString note;
        QString summary;
        core::TableKind kind = core::TableKind::Table;
    };

    explicit TableList(QWidget* parent);

    // The combo box; the host's layout takes it over.
    QComboBox* widget() const { return combo_; }

    // Lists the tables of a parse, the first one current, and shows the list.
    void show(const core::TableParseResult& result);
    void hide();
    // Shows the list again with `name` current (when listed).
    void showWith(const QString& name);
    // Picks `name` as the user does; false when it is not listed.
    bool pick(const QString& name);
    // Opens the list as a click on it does; false when it is not on screen.
    bool open();

    bool isEmpty() const { return entries_.empty(); }
    QString first() const;
    // The entry the list shows; empty without entries.
    QString current() const;
    QStringList names() const;
    QStringList views() const;
    bool isView(const QString& name) const;
    // The tooltip of the current entry names its rows once `rows` knows them.
    void updateTooltip(const std::optional<int64_t>& rows);
    void setRatio(double dpr);

signals:
    void tableChosen(const QString& name);

private:
    void onActivated(int index);
    QString tooltip(const Entry& entry, const std::optional<int64_t>& rows) const;
    void updateGeometry();

    QComboBox* combo_ = nullptr;
    std::vector<Entry> entries_;
    double dpr_ = 1.0;
};

} // namespace bso::plugin
