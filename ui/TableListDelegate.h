// Paints the entries of a database's table list: each with its icon and
// name, and a view with a dim "view" tag at the right, so that the views
// listed after the tables read as views.
#pragma once

#include <QStyledItemDelegate>

namespace bso::ui {

class TableListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Role of an entry holding true for a view.
    static constexpr int kIsViewRole = Qt::UserRole + 1;

    explicit TableListDelegate(QObject* parent = nullptr);

    static QString viewTag();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace bso::ui
