/*
 * Draws an entry as Qt's standard delegate does, then, where kIsViewRole is true, writes an italic
 * tag over its right edge. paint and sizeHint measure with the same tagFont and margin, so a
 * change to the tag's look has to reach both, or names and tags run into each other.
 */
#include "ui/TableListDelegate.h"

#include <QApplication>
#include <QPainter>

namespace bso::ui {

namespace {

// Space between the name and the tag, and after the tag, in lines of the
// tag's font.
constexpr double kTagGapEm = 1.5;
constexpr double kTagMarginEm = 0.6;

bool isView(const QModelIndex& index) { return index.data(TableListDelegate::kIsViewRole).toBool(); }

QFont tagFont(const QFont& font)
{
    QFont tag = font;
    tag.setItalic(true);
    return tag;
}

} // namespace

TableListDelegate::TableListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString TableListDelegate::viewTag() { return tr("view"); }

void TableListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!isView(index))
        return;
    const QFont font = tagFont(option.font);
    const QFontMetrics metrics(font);
    const int margin = qRound(metrics.height() * kTagMarginEm);
    const QRect area = option.rect.adjusted(0, 0, -margin, 0);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, viewTag());
    painter->restore();
}

QSize TableListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (isView(index)) {
        const QFontMetrics metrics(tagFont(option.font));
        // For a font height of 20 the extra width is the tag's advance plus 42: a gap of 30 after
        // the name and the margin of 12 that paint leaves at the right.
        size.rwidth() += metrics.horizontalAdvance(viewTag()) + qRound(metrics.height() * (kTagGapEm + kTagMarginEm));
    }
    return size;
}

} // namespace bso::ui
