#include "ui/FilterHeader.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMetaObject>

namespace bso::ui {

FilterHeader::FilterHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void FilterHeader::setStrip(QWidget* strip)
{
    if (strip_)
        strip_->removeEventFilter(this);
    strip_ = strip;
    if (strip_) {
        strip_->setParent(this);
        strip_->installEventFilter(this);
    }
    placeStrip();
}

int FilterHeader::stripHeight() const
{
    return strip_ && !strip_->isHidden() ? strip_->sizeHint().height() : 0;
}

QSize FilterHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.rheight() += stripHeight();
    return size;
}

bool FilterHeader::event(QEvent* event)
{
    // The strip's updateGeometry() lands here: its height may have changed.
    if (event->type() == QEvent::LayoutRequest)
        placeStrip();
    return QHeaderView::event(event);
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == strip_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        placeStrip();
    return QHeaderView::eventFilter(watched, event);
}

void FilterHeader::resizeEvent(QResizeEvent* event)
{
    QHeaderView::resizeEvent(event);
    placeStrip();
}

void FilterHeader::placeStrip()
{
    const int height = stripHeight();
    // The sections keep the viewport; the strip takes the margin below it.
    setViewportMargins(0, 0, 0, height);
    if (strip_ && height > 0)
        strip_->setGeometry(0, this->height() - height, width(), height);
    if (height == placedHeight_)
        return;
    placedHeight_ = height;
    updateGeometry();
    // The table sizes its header in updateGeometries(), a protected slot;
    // the header's resize comes back here with the height placed.
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget()))
        QMetaObject::invokeMethod(view, "updateGeometries", Qt::DirectConnection);
}

} // namespace bso::ui
