/*
 * Lays out the page buttons and label, and derives their text, enabled state and visibility from
 * the last PagerState it was given. A new state or a busy change goes through updateDisplay, which
 * sets the label and the buttons together; a theme or scale change goes through updateTheme, which
 * resizes, restyles and redraws the icons. Clicks are only passed on as signals: the shown page
 * changes when the owner calls setPagerState again.
 */
#include "ui/PageBar.h"

#include "ui/IconTemplates.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace bso::ui {

namespace {

// Sizes at scale 1; updateTheme multiplies them by the scale it is given.
constexpr int kBarHeight = 28;
constexpr int kButtonSide = 24;
constexpr int kIconSide = 16;
constexpr int kCornerRadius = 4;
constexpr int kFontPixels = 14;

// %1 is the background, %2 the top border, %3 the corner radius, %4 the text colour and %5 the
// font size; the arguments in updateTheme must keep this order.
const char* const kBarStyle = "\n"
                              "    QWidget#pageBar {\n"
                              "        background-color: %1;\n"
                              "        border-top: 1px solid %2;\n"
                              "    }\n"
                              "    QPushButton {\n"
                              "        border: none; background: transparent; border-radius: %3px; padding: 2px;\n"
                              "    }\n"
                              "    QPushButton:hover { background-color: rgba(128, 128, 128, 40); }\n"
                              "    QPushButton:pressed { background-color: rgba(128, 128, 128, 60); }\n"
                              "    QLabel#pageLabel, QLabel { color: %4; font-size: %5px; font-weight: 500; background: transparent; }\n";

// An empty hint gives the plain tooltip, so no empty brackets appear for a move without a
// shortcut.
QString hinted(const QString& plain, const QString& withHint, const QString& hint)
{
    return hint.isEmpty() ? plain : withHint.arg(hint);
}

} // namespace

PageBar::PageBar(QWidget* parent)
    : QWidget(parent)
{
    // The style sheet selects the bar by this name; under another name it would lose its
    // background and border.
    setObjectName(QStringLiteral("pageBar"));
    // Paint the style sheet's background and border on this plain QWidget.
    setAttribute(Qt::WA_StyledBackground, true);
    boxLayout = new QHBoxLayout(this);
    boxLayout->setContentsMargins(12, 0, 12, 0);
    boxLayout->setSpacing(6);

    firstButton = new QPushButton(this);
    prevButton = new QPushButton(this);
    pageLabel = new QLabel(this);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setAlignment(Qt::AlignCenter);
    pageLabel->setCursor(Qt::PointingHandCursor);
    pageLabel->setToolTip(tr("Go to a page or row"));
    // QLabel has no clicked signal, so the bar watches the label's mouse events in eventFilter.
    pageLabel->installEventFilter(this);
    nextButton = new QPushButton(this);
    lastButton = new QPushButton(this);
    // The names let tools and tests drive the bar without relying on its order.
    firstButton->setObjectName(QStringLiteral("pageFirst"));
    prevButton->setObjectName(QStringLiteral("pagePrev"));
    nextButton->setObjectName(QStringLiteral("pageNext"));
    lastButton->setObjectName(QStringLiteral("pageLast"));

    boxLayout->addStretch();
    boxLayout->addWidget(firstButton);
    boxLayout->addWidget(prevButton);
    boxLayout->addWidget(pageLabel);
    boxLayout->addWidget(nextButton);
    boxLayout->addWidget(lastButton);
    boxLayout->addStretch();

    connect(firstButton, &QPushButton::clicked, this, &PageBar::firstClicked);
    connect(prevButton, &QPushButton::clicked, this, &PageBar::prevClicked);
    connect(nextButton, &QPushButton::clicked, this, &PageBar::nextClicked);
    connect(lastButton, &QPushButton::clicked, this, &PageBar::lastClicked);

    // These need all the widgets above to exist. The theme comes before the display so that the
    // label's first width is measured in the styled font.
    updateTooltips();
    updateTheme(false, 1.0);
    updateDisplay();
}

// Also shows or hides the bar, so an owner that hides it by hand sees it return with the next
// state that needs paging.
void PageBar::setPagerState(const core::PagerState& state)
{
    pager = state;
    updateDisplay();
    setVisible(shouldBeVisible());
}

const core::PagerState& PageBar::pagerState() const
{
    return pager;
}

bool PageBar::shouldBeVisible() const
{
    // With 100 rows a page and a known total of 80, page 1 needs no bar, while a total of 101
    // does. Any page past the first keeps the bar, so the user can get back even when no more rows
    // follow. While the total is unknown, hasMore decides for page 1.
    return pager.page > 1 || pager.hasMore || (pager.total && *pager.total > pager.pageRows);
}

// Asks the buttons themselves, so it agrees with what the user can click; a disabled bar also
// answers false, since Qt disables children with their parent.
bool PageBar::canMove(Move move) const
{
    switch (move) {
    case Move::First:
        return firstButton->isEnabled();
    case Move::Previous:
        return prevButton->isEnabled();
    case Move::Next:
        return nextButton->isEnabled();
    case Move::Last:
        return lastButton->isEnabled();
    }
    return false;
}

// Turns off the four buttons whatever the pager allows; the pager state is kept, so clearing the
// flag restores them. The label still answers clicks.
void PageBar::setBusy(bool value)
{
    busy = value;
    updateDisplay();
}

void PageBar::updateDisplay()
{
    // Reads "3 / 12" when the total is known and "3 / ..." until then.
    if (pager.total)
        pageLabel->setText(QStringLiteral("%1 / %2").arg(pager.page).arg(pager.pages()));
    else
        pageLabel->setText(QStringLiteral("%1 / ...").arg(pager.page));
    // The style sheet's font is larger than the one the label's size was
    // first worked out with: the text is measured in its own font, so the
    // layout never cuts it.
    pageLabel->ensurePolished();
    pageLabel->setMinimumWidth(pageLabel->fontMetrics().horizontalAdvance(pageLabel->text())
                               + pageLabel->fontMetrics().averageCharWidth());

    firstButton->setEnabled(!busy && pager.canFirst());
    prevButton->setEnabled(!busy && pager.canPrev());
    nextButton->setEnabled(!busy && pager.canNext());
    lastButton->setEnabled(!busy && pager.canLast());
}

void PageBar::setShortcutHints(const QString& first, const QString& prev, const QString& next, const QString& last)
{
    firstHint = first;
    prevHint = prev;
    nextHint = next;
    lastHint = last;
    updateTooltips();
}

void PageBar::updateTooltips()
{
    firstButton->setToolTip(hinted(tr("First page"), tr("First page (%1)"), firstHint));
    prevButton->setToolTip(hinted(tr("Previous page"), tr("Previous page (%1)"), prevHint));
    nextButton->setToolTip(hinted(tr("Next page"), tr("Next page (%1)"), nextHint));
    lastButton->setToolTip(hinted(tr("Last page"), tr("Last page (%1)"), lastHint));
}

// The flag and the scale are stored first, because px and updateIcons read them from the members.
// At scale 1.25 the bar is 35 pixels high, the buttons are 30 wide and the icons 20.
void PageBar::updateTheme(bool isDark, double dpr)
{
    dark = isDark;
    scale = dpr;
    const auto px = [this](double v) { return qRound(v * scale); };

    setFixedHeight(px(kBarHeight));
    for (QPushButton* button : {firstButton, prevButton, nextButton, lastButton})
        button->setFixedSize(px(kButtonSide), px(kButtonSide));
    boxLayout->setContentsMargins(px(12), 0, px(12), 0);
    boxLayout->setSpacing(px(6));

    const QString background = dark ? QStringLiteral("#1E1E1E") : QStringLiteral("#F5F5F5");
    const QString border = dark ? QStringLiteral("#333333") : QStringLiteral("#E0E0E0");
    const QString text = dark ? QStringLiteral("#EEEEEE") : QStringLiteral("#212121");
    setStyleSheet(QString::fromLatin1(kBarStyle)
                      .arg(background, border, QString::number(px(kCornerRadius)), text, QString::number(px(kFontPixels))));
    // A widget's own sheet wins over its parent's in Qt, so the label's colour and size must be
    // renewed here along with the bar's.
    pageLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 500; background: transparent;")
                                 .arg(text, QString::number(px(kFontPixels))));
    // A changed sheet does not always repaint this widget's own styled
    // background (it kept the previous theme's colour); polish it afresh.
    style()->unpolish(this);
    style()->polish(this);
    update();
    updateIcons();
}

// Acts on the release of the left button and consumes it; other events go on to the label as
// usual. The isEnabled test is on the bar, not the label.
bool PageBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pageLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        emit pageLabelClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PageBar::updateIcons()
{
    // The same two colours as the text in updateTheme; change them together, or the arrows and the
    // label will differ.
    const QColor color(dark ? QStringLiteral("#EEEEEE") : QStringLiteral("#212121"));
    const int size = qRound(kIconSide * scale);
    const std::pair<QPushButton*, const char*> glyphs[] = {
        {firstButton, icons::kFirstPage},
        {prevButton, icons::kPrevPage},
        {nextButton, icons::kNextPage},
        {lastButton, icons::kLastPage},
    };
    for (const auto& [button, svg] : glyphs) {
        // The pixmap is rendered at the size at which the button shows it, so a scale change needs
        // fresh icons rather than stretched ones.
        button->setIcon(createIcon(svg, color, size));
        button->setIconSize(QSize(size, size));
    }
}

} // namespace bso::ui
