/*
 * Turns an SVG template into pixmaps and gathers them into a QIcon. The public functions all end
 * in the two-colour createMultiStateIcon, which calls renderSvg once per look: normal, active and
 * faded. Nothing is cached, so each call parses and renders the template three times.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace bso::ui {

namespace {

constexpr int kDisabledAlpha = 100;

QPixmap renderSvg(const char* svg, const QColor& color, int size)
{
    // A pixmap of side 0 would be null and could not be painted on, so the side is at least 1.
    const int side = qMax(1, size);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    if (!svg)
        return pixmap;

    QByteArray document(svg);
    // HexRgb leaves the alpha out, so the colour's transparency is applied through the painter's
    // opacity below: alpha 100 draws at 100/255, about 0.39.
    document.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return pixmap; // a broken template yields a blank icon, not a crash

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (color.alpha() < 255)
        painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
    return pixmap;
}

} // namespace

QIcon createMultiStateIcon(const char* svg, const QColor& normal, const QColor& active, int size)
{
    const QPixmap normalPixmap = renderSvg(svg, normal, size);
    const QPixmap activePixmap = renderSvg(svg, active, size);
    // The alpha is replaced, not multiplied, so a translucent normal colour fades to the same 100.
    QColor faded = normal;
    faded.setAlpha(kDisabledAlpha);
    const QPixmap disabledPixmap = renderSvg(svg, faded, size);

    QIcon icon;
    icon.addPixmap(normalPixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(normalPixmap, QIcon::Normal, QIcon::On);
    icon.addPixmap(activePixmap, QIcon::Active, QIcon::Off);
    icon.addPixmap(activePixmap, QIcon::Active, QIcon::On);
    icon.addPixmap(activePixmap, QIcon::Selected, QIcon::Off);
    icon.addPixmap(activePixmap, QIcon::Selected, QIcon::On);
    icon.addPixmap(disabledPixmap, QIcon::Disabled, QIcon::Off);
    return icon;
}

QIcon createMultiStateIcon(const char* svg, const QColor& color, int size)
{
    return createMultiStateIcon(svg, color, color, size);
}

QIcon createIcon(const char* svg, const QColor& color, int size)
{
    return createMultiStateIcon(svg, color, color, size);
}

} // namespace bso::ui
