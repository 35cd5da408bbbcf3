/*
 * Turns a theme and a pixel ratio into colours, pixel sizes and Qt style sheets. One table of hex
 * colours feeds both the static colour getters and the style sheets, so a colour changed there
 * changes in both. The widgets keep the style sheet they were given, so the styling methods must
 * be called again after dark or dpr changes. The contrast functions work on the colours passed in
 * and do not read the table.
 */
#include "ui/ViewerTheme.h"

#include "ui/Icons.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace bso::ui {

namespace {

// A document: a rounded frame with three lines of text.
const char kTextViewIcon[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<rect x=\"4.5\" y=\"3.5\" width=\"15\" height=\"17\" rx=\"2.5\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"1.6\"/>"
    "<path d=\"M8 8.5h8M8 12h8M8 15.5h5\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.6\" "
    "stroke-linecap=\"round\"/>"
    "</svg>";

struct Palette {
    const char* background;
    const char* border;
    const char* input;
    const char* text;
    const char* accent;
    // The accent is too light for text on the light bar and too dark on the
    // dark one: links take a shade of it that reads on each.
    const char* link;
};

// The values are filled by position and must follow the order of the struct's fields. In the dark
// theme the bar and the input field share a background, so only the border sets the field off.
Palette paletteFor(bool dark)
{
    if (dark)
        return {"#1E1E1E", "#333333", "#1E1E1E", "#EEEEEE", "#0288D1", "#4FC3F7"};
    return {"#F5F5F5", "#E0E0E0", "#FFFFFF", "#212121", "#0288D1", "#01579B"};
}

// WCAG 2's relative luminance of one sRGB channel.
double linearChannel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour)
{
    // The weights add up to 1, so white gets 1 and black 0.
    return 0.2126 * linearChannel(colour.redF()) + 0.7152 * linearChannel(colour.greenF())
        + 0.0722 * linearChannel(colour.blueF());
}

} // namespace

bool ViewerTheme::systemIsDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Only a definite dark answer ends here; a light or unknown scheme falls through to the
    // palette test, which is also what Qt before 6.5 uses.
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark)
        return true;
#endif
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor ViewerTheme::linkColour(bool dark) { return QColor(QLatin1String(paletteFor(dark).link)); }

QColor ViewerTheme::barBackground(bool dark) { return QColor(QLatin1String(paletteFor(dark).background)); }

QColor ViewerTheme::fieldBackground(bool dark) { return QColor(QLatin1String(paletteFor(dark).input)); }

double ViewerTheme::contrastRatio(const QColor& a, const QColor& b)
{
    // The arguments may come in either order, since the lighter colour goes on top. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    const double first = relativeLuminance(a), second = relativeLuminance(b);
    // The offsets stand for the glare of a screen.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

int ViewerTheme::spacing() const { return qRound(6 * dpr); }

void ViewerTheme::styleBars(SearchBar& searchBar, StatusBar& statusBar) const
{
    const Palette p = paletteFor(dark);
    // At a ratio of 1.5 these three become 9, 6 and 12 pixels.
    const int radius = qRound(6 * dpr);
    const int padV = qRound(4 * dpr);
    const int padH = qRound(8 * dpr);
    // The first arg() call fills %1 to %3 together, and each later one fills the lowest number
    // left: radius %4, text %5, padV %6, padH %7, accent %8. The calls must keep this order. The
    // background rule selects by object name and reaches only a widget called topBar.
    searchBar.setStyleSheet(
        QStringLiteral("QWidget#topBar { background-color: %1; border: none; }"
                       "QLineEdit { background-color: %2; border: 1px solid %3; border-radius: %4px; color: %5; "
                       "padding: %6px %7px; selection-background-color: %8; }"
                       "QLineEdit:focus { border: 1px solid %8; }"
                       "QPushButton { border: none; background: transparent; border-radius: %4px; padding: %6px; }"
                       "QPushButton:hover { background-color: rgba(128, 128, 128, 40); }"
                       "QPushButton:pressed { background-color: rgba(128, 128, 128, 60); }"
                       "QToolButton { border: 1px solid %3; border-radius: %4px; color: %5; background: transparent; "
                       "padding: 0px %6px; }"
                       "QToolButton:hover { background-color: rgba(128, 128, 128, 40); }"
                       "QToolButton:checked { background-color: %8; border-color: %8; color: #FFFFFF; }")
            .arg(QLatin1String(p.background), QLatin1String(p.input), QLatin1String(p.border))
            .arg(radius)
            .arg(QLatin1String(p.text))
            .arg(padV)
            .arg(padH)
            .arg(QLatin1String(p.accent)));
    statusBar.setStyleSheet(QStringLiteral("QWidget#btmBar { background-color: %1; border-top: 1px solid %2; }")
                                .arg(QLatin1String(p.background), QLatin1String(p.border)));
    // A widget not yet shown keeps the background of its first style sheet
    // unless it is polished again.
    for (QWidget* bar : {static_cast<QWidget*>(&searchBar), static_cast<QWidget*>(&statusBar)}) {
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
    }
}

void ViewerTheme::styleTextViewButton(QPushButton& button) const
{
    const Palette p = paletteFor(dark);
    const int side = qRound(30 * dpr);
    const int iconSide = qRound(24 * dpr);
    // At a ratio of 1 the 30 pixel button leaves 3 pixels on each side of the 24 pixel icon.
    button.setFixedSize(side, side);
    button.setIconSize(QSize(iconSide, iconSide));
    button.setIcon(createMultiStateIcon(kTextViewIcon, QColor(QLatin1String(p.text)), iconSide));
    // The rules match only a button whose object name is textViewBtn; the name is not set here.
    button.setStyleSheet(
        QStringLiteral("QPushButton#textViewBtn { border: none; background: transparent; border-radius: %1px; }"
                       "QPushButton#textViewBtn:hover { background-color: rgba(128, 128, 128, 36); }"
                       "QPushButton#textViewBtn:pressed { background-color: rgba(128, 128, 128, 58); }")
            .arg(qRound(4 * dpr)));
}

} // namespace bso::ui
