#include "ui/ProfilePalette.h"

#include "ui/ViewerTheme.h"

namespace bso::ui {

namespace {

// The viewer's accent; the dark theme's bars take a lighter shade of it,
// which stands out from the dark background as much as the accent does
// from the light one.
constexpr QRgb kAccent = 0x0288D1;
constexpr QRgb kDarkAccent = 0x29B6F6;
// The bar under the pointer: darker in the light theme, lighter in the dark.
constexpr QRgb kAccentHover = 0x01579B;
constexpr QRgb kDarkAccentHover = 0x81D4FA;
constexpr int kOtherBarAlpha = 96;

} // namespace

ProfilePalette ProfilePalette::forTheme(bool dark)
{
    ProfilePalette p;
    p.text = QColor(dark ? 0xEEEEEE : 0x212121);
    p.secondary = QColor(dark ? 0xBDBDBD : 0x616161);
    p.background = QColor(dark ? 0x252525 : 0xF5F5F5);
    p.border = QColor(dark ? 0x333333 : 0xE0E0E0);
    p.link = ViewerTheme::linkColour(dark);
    p.bar = QColor(dark ? kDarkAccent : kAccent);
    p.otherBar = p.bar;
    p.otherBar.setAlpha(kOtherBarAlpha);
    p.barTrack = QColor(dark ? 0x333333 : 0xE3E3E3);
    p.hover = QColor(128, 128, 128, dark ? 56 : 40);
    p.barHover = QColor(dark ? kDarkAccentHover : kAccentHover);
    return p;
}

} // namespace bso::ui
