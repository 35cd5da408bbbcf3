// Paints table cells with the places a filter's rules match marked, so that a
// user sees why each row of a filtered view is there. Cells without a match,
// and every cell while no rules are set, are painted as usual.
#pragma once

#include "core/RowMatcher.h"

#include <QStyledItemDelegate>

#include <memory>

namespace bso::ui {

class MatchHighlightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MatchHighlightDelegate(QObject* parent = nullptr);

    // Null: nothing is marked.
    void setMatcher(std::shared_ptr<const core::RowMatcher> matcher);
    bool hasMatcher() const { return matcher != nullptr; }
    void setDark(bool dark);

    // At most this many places are marked in one cell.
    static constexpr size_t kMaxMarks = 64;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::shared_ptr<const core::RowMatcher> matcher;
    bool dark = false;
};

} // namespace bso::ui
