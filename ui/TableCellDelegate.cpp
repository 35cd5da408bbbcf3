#include "ui/TableCellDelegate.h"

#include "ui/TableModel.h"

namespace bso::ui {

namespace {

bool isNullCell(const QModelIndex& index) { return index.data(NullCellRole).toBool(); }

} // namespace

TableCellDelegate::TableCellDelegate(QObject* parent)
    : MatchHighlightDelegate(parent)
{
}

void TableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The mark is no text of the cell: a search never marks it.
    if (isNullCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    MatchHighlightDelegate::paint(painter, option, index);
}

void TableCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    MatchHighlightDelegate::initStyleOption(option, index);
    if (!isNullCell(index))
        return;
    option->text = QString::fromLatin1(kNullMark);
    option->font.setItalic(true);
    // The palette's placeholder colour: dim in every theme.
    const QColor dim = option->palette.color(QPalette::PlaceholderText);
    option->palette.setColor(QPalette::Text, dim);
    option->palette.setColor(QPalette::WindowText, dim);
}

} // namespace bso::ui
