/*
 * Draws a cell in two layers: the style paints the item without its text, then a QTextLayout
 * paints the text with coloured backgrounds under the matches. The matcher works on UTF-8 and
 * reports byte offsets, while Qt's text formats count UTF-16 units, so each offset passes through
 * a lookup table first. The matcher and the theme flag are set from outside and read on each
 * paint.
 */
#include "ui/MatchHighlightDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <vector>

namespace bso::ui {

namespace {

// Amber marks that keep the text readable in both themes.
const QColor kMarkLight(0xFF, 0xD5, 0x4F);
const QColor kMarkDark(0x8D, 0x6E, 0x00);

// The UTF-16 index of every UTF-8 byte offset of the text, and one past
// the end.
std::vector<int> utf16Indexes(const QByteArray& utf8)
{
    // For "aé", bytes 61 C3 A9, the table is 0, 1, 2, 2: the last entry lets a match that ends
    // with the text be looked up too.
    std::vector<int> index(static_cast<size_t>(utf8.size()) + 1, 0);
    int unit = 0;
    for (int i = 0; i < utf8.size(); ++i) {
        index[static_cast<size_t>(i)] = unit;
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80)
            unit += byte >= 0xF0 ? 2 : 1; // four-byte forms are surrogate pairs
    }
    // Continuation bytes have advanced the count at their lead byte.
    index[static_cast<size_t>(utf8.size())] = unit;
    return index;
}

} // namespace

MatchHighlightDelegate::MatchHighlightDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// Only swaps the pointer; cells on screen keep their old marks until the view repaints them.
void MatchHighlightDelegate::setMatcher(std::shared_ptr<const core::RowMatcher> rules)
{
    matcher = std::move(rules);
}

void MatchHighlightDelegate::setDark(bool isDark)
{
    dark = isDark;
}

void MatchHighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!matcher) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    const QByteArray utf8 = text.toUtf8();
    const std::vector<core::RowMatcher::Found> found =
        matcher->findInLine(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), kMaxMarks);
    if (found.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // Background, selection and focus as usual, then the text with marks.
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The text is emptied so that the style does not draw it a second time under the marked one;
    // the local copy is used from here on.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
    // A ten-unit text shown as "abcd…" has 4 units kept; a match over units 3 to 7 is then marked
    // on unit 3 alone, and the ellipsis stays unmarked.
    const QString shown = item.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
    // An elided text keeps a prefix of the text and adds an ellipsis.
    const int kept = shown == text ? int(text.size()) : std::max<int>(0, int(shown.size()) - 1);

    const std::vector<int> units = utf16Indexes(utf8);
    QList<QTextLayout::FormatRange> marks;
    QTextCharFormat mark;
    mark.setBackground(dark ? kMarkDark : kMarkLight);
    mark.setForeground(dark ? QColor(Qt::white) : QColor(Qt::black));
    for (const core::RowMatcher::Found& place : found) {
        const int start = units[place.offset];
        const int end = std::min(units[place.offset + place.length], kept);
        // Leaving the loop, rather than skipping one place, relies on the places coming in order
        // from left to right.
        if (start >= end)
            break;
        marks.append({start, end - start, mark});
    }

    QTextLayout layout(shown, item.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const bool selected = item.state & QStyle::State_Selected;
    const qreal width = line.naturalTextWidth();
    // QRect::right() is the last pixel inside the area, hence the + 1: an area from 10 with width
    // 50 has right() 59 and its text ends at 60.
    const qreal x = (item.displayAlignment & Qt::AlignRight) ? area.right() + 1 - width : area.left();
    const qreal y = area.top() + (area.height() - line.height()) / 2;
    // The view goes on using this painter for other cells, so the clip and the pen must not
    // outlast this one.
    painter->save();
    painter->setClipRect(area);
    painter->setPen(item.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, QPointF(x, y), marks);
    painter->restore();
}

} // namespace bso::ui
