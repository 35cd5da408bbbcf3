/*
 * Shows one cell as a title, a line about its kind and a read-only text area, with buttons to copy
 * and close. showPageCell() puts up the text at hand; showReading() and showFailure() change only
 * the kind line and the state, so that text stays readable; showText(), showNull() and showBlob()
 * replace it. Content passes through setContent(), which keeps the whole text for Copy and lays
 * out a bounded start of it. setContent() must run before textKind(), which asks the text area how
 * much is shown.
 */
#include "ui/CellDetailPane.h"

#include "ui/HexDump.h"
#include "ui/TableModel.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace bso::ui {

namespace {

// Sizes at scale 1; updateTheme() multiplies them by the scale it is given.
constexpr int kMargin = 8;
constexpr int kSpacing = 6;
constexpr int kTitlePx = 13;
constexpr int kKindPx = 12;
constexpr int kButtonHeight = 24;
// The most characters the text area lays out: a longer text (the copy
// budget allows 64 MiB) would hold the window while it wraps. Copy takes
// the whole text.
constexpr qsizetype kShownChars = 512 * 1024;

// A run of characters without a space longer than this is wrapped anywhere:
// wrapping at word boundaries falls back to a search that takes seconds on
// a long run (a hex or base64 text).
constexpr qsizetype kLongestWord = 256;

bool hasLongRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any white space, line breaks included, starts the count again. A run of 256 passes; the
        // 257th character ends the scan.
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord)
            return true;
    }
    return false;
}

// Characters as people count them: a surrogate pair is one.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    // The high half of a pair has already been counted, so the low half adds nothing: "a" followed
    // by one emoji has size() 3 and counts as 2.
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

} // namespace

CellDetailPane::CellDetailPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cellDetail"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("cellDetailTitle"));
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyButton = new QPushButton(tr("Copy"), this);
    copyButton->setObjectName(QStringLiteral("cellDetailCopy"));
    copyButton->setToolTip(tr("Copy the cell's text (of a BLOB, its hex dump)"));
    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("cellDetailClose"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setToolTip(tr("Close (Esc)"));
    closeButton->setAutoRaise(true);
    // The stretch gives the title the spare width and keeps both buttons at the right edge.
    top->addWidget(titleLabel, 1);
    top->addWidget(copyButton);
    top->addWidget(closeButton);

    kindLabel = new QLabel(this);
    kindLabel->setObjectName(QStringLiteral("cellDetailKind"));
    kindLabel->setWordWrap(true);

    textView = new QPlainTextEdit(this);
    textView->setObjectName(QStringLiteral("cellDetailText"));
    textView->setReadOnly(true);
    textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    layout->addLayout(top);
    layout->addWidget(kindLabel);
    layout->addWidget(textView, 1);

    // Takes wholeText rather than the area's text, which may be only the start.
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(wholeText, QClipboard::Clipboard); });
    connect(closeButton, &QToolButton::clicked, this, &CellDetailPane::close);
    // Gives the pane usable sizes and colours, light at scale 1, until the owner calls
    // updateTheme().
    updateTheme(false, 1.0);
}

void CellDetailPane::showPageCell(const QString& title, const QString& text, bool shortened)
{
    titleLabel->setText(title);
    // Remembered for showFailure(), which words its message differently when the text left on show
    // is a shortened one.
    pageShortened = shortened;
    setContent(text, false, false);
    setKind(shortened ? tr("Shortened on the page: %L1 characters shown").arg(characterCount(text))
                      : textKind(text));
    state_ = State::Shown;
}

// Leaves the text and pageShortened alone, so the page's version can be read meanwhile and a later
// showFailure() still knows whether it was shortened.
void CellDetailPane::showReading()
{
    setKind(tr("Reading the whole cell\u2026"));
    state_ = State::Reading;
}

void CellDetailPane::showText(const QString& text)
{
    pageShortened = false;
    setContent(text, false, false);
    setKind(textKind(text));
    state_ = State::Shown;
}

void CellDetailPane::showNull(const QString& title)
{
    // An empty title keeps the one already shown.
    if (!title.isEmpty())
        titleLabel->setText(title);
    pageShortened = false;
    setContent(QString(), false, true);
    setKind(tr("NULL: the cell holds no value"));
    state_ = State::Shown;
}

// size is that of the whole BLOB, head the bytes to dump. With size 1000 and a head of 256 bytes
// the kind line gives both numbers; with equal sizes it gives only the total. Copy takes the dump
// of head.
void CellDetailPane::showBlob(quint64 size, const QByteArray& head)
{
    pageShortened = false;
    setContent(hexDump(head), true, false);
    if (quint64(head.size()) < size)
        setKind(tr("BLOB \u00B7 %L1 bytes \u00B7 the first %L2 shown").arg(size).arg(head.size()));
    else
        setKind(tr("BLOB \u00B7 %L1 bytes").arg(size));
    state_ = State::Shown;
}

void CellDetailPane::showFailure(const QString& error)
{
    setKind(pageShortened ? tr("Shortened on the page; the whole cell could not be read: %1").arg(error)
                          : tr("The whole cell could not be read: %1").arg(error));
    state_ = State::Failed;
}

QString CellDetailPane::textKind(const QString& text) const
{
    const QString count = tr("Text \u00B7 %L1 characters").arg(characterCount(text));
    // Measured in UTF-16 units, as the cut in setContent() is, so the short form appears exactly
    // when the text was not cut.
    if (text.size() <= kShownChars)
        return count;
    return tr("%1 \u00B7 the first %L2 shown, Copy takes all").arg(count).arg(textView->toPlainText().size());
}

QString CellDetailPane::title() const { return titleLabel->text(); }

QString CellDetailPane::kindText() const { return kindLabel->text(); }

// Returns 0 for wrapped text, which fits any width. Only the monospace view, used for hex dumps,
// is unwrapped and asks for room.
int CellDetailPane::preferredContentWidth() const
{
    if (textView->lineWrapMode() != QPlainTextEdit::NoWrap)
        return 0;
    // The longest line, the text's margins and frame, the pane's margins.
    const QString firstLine = textView->toPlainText().section(u'\n', 0, 0);
    const int line = textView->fontMetrics().horizontalAdvance(firstLine);
    // Frame and document margin each count twice, for the left and the right side.
    const int frame = 2 * (textView->frameWidth() + qRound(textView->document()->documentMargin()));
    const QMargins margins = layout()->contentsMargins();
    // The vertical scroll bar is always allowed for, so its appearance does not cover the end of
    // the line.
    return line + frame + margins.left() + margins.right() + textView->verticalScrollBar()->sizeHint().width();
}

// The text on show: at most kShownChars units, and empty for a NULL, whose placeholder is not part
// of the document.
QString CellDetailPane::text() const { return textView->toPlainText(); }

void CellDetailPane::setContent(const QString& text, bool monospace, bool nullMark)
{
    // Emptied first, so that the changes of font and wrapping below lay out
    // no earlier text again.
    textView->clear();
    QFont font = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : this->font();
    font.setItalic(nullMark);
    textView->setFont(font);
    textView->setLineWrapMode(monospace ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    textView->setHorizontalScrollBarPolicy(monospace ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A NULL is no text: the dim placeholder says it, nothing is selected or copied.
    textView->setPlaceholderText(nullMark ? QString::fromLatin1(kNullMark) : QString());
    wholeText = text;
    // The area lays out only the start of a very long text.
    qsizetype shown = std::min(text.size(), kShownChars);
    // A low surrogate just after the cut means that its high half is the last unit kept. That half
    // is dropped too: a cut at 524288 becomes 524287.
    if (shown < text.size() && text.at(shown).isLowSurrogate())
        --shown; // not half a pair
    const QStringView start = QStringView(text).left(shown);
    // Only the part to be shown is scanned, and the wrap mode is set before the text goes in, so
    // the costly word search never starts on a long run.
    textView->setWordWrapMode(hasLongRun(start) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    textView->setPlainText(start.toString());
}

void CellDetailPane::setKind(const QString& text)
{
    kindLabel->setText(text);
    // A new text can wrap to another number of lines, so the height is worked out again at once.
    fitKindHeight();
}

// Fixes the label's height to what its wrapped text needs at the present width. Called when either
// of the two changes: from setKind() for the text, from resizeEvent() for the width.
void CellDetailPane::fitKindHeight()
{
    const int height = kindLabel->heightForWidth(kindLabel->width());
    // A result of 0 or less gives no usable height. Stopping at an equal height also ends the
    // cycle in which a new layout leads to another resize.
    if (height <= 0 || height == kindLabel->height())
        return;
    kindLabel->setFixedHeight(height);
    // Applies the new height now instead of at the next pass of the event loop.
    layout()->activate();
}

void CellDetailPane::resizeEvent(QResizeEvent* event)
{
    // The layout has already given the label its new width.
    QWidget::resizeEvent(event);
    fitKindHeight();
}

// Stands in for QWidget::close(), which is not virtual: a call through a QWidget pointer would not
// emit closed(). The signal comes after hide(), so receivers find the pane already hidden.
void CellDetailPane::close()
{
    hide();
    emit closed();
}

void CellDetailPane::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape closes the pane; with a modifier it goes on to the base class like other
    // keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CellDetailPane::updateTheme(bool dark, double dpr)
{
    // Stored before px is used, since the lambda reads the member. At a scale of 1.5 the margin of
    // 8 becomes 12 and the title's 13 becomes 20, rounded from 19.5.
    scale = dpr;
    const auto px = [this](int v) { return qRound(v * scale); };
    const QString text = QLatin1String(dark ? "#EEEEEE" : "#212121");
    const QString secondary = QLatin1String(dark ? "#BDBDBD" : "#757575");
    const QString field = QLatin1String(dark ? "#1E1E1E" : "#FFFFFF");
    const QString background = QLatin1String(dark ? "#252525" : "#F5F5F5");
    const QString border = QLatin1String(dark ? "#333333" : "#E0E0E0");
    const QString accent = QLatin1String("#0288D1");
    layout()->setContentsMargins(px(kMargin), px(kMargin), px(kMargin), px(kMargin));
    layout()->setSpacing(px(kSpacing));
    copyButton->setFixedHeight(px(kButtonHeight));
    closeButton->setFixedSize(px(kButtonHeight), px(kButtonHeight));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground, true);
    // The selectors rely on the object names set in the constructor. Each arg() fills the lowest
    // numbers still open, so the order of the calls matters: background, border and text take %1
    // to %3, the title size %4, and so on to the padding at %10.
    setStyleSheet(QStringLiteral("QWidget#cellDetail { background-color: %1; border-left: 1px solid %2; }"
                                 "QLabel#cellDetailTitle { color: %3; font-size: %4px; font-weight: 600; }"
                                 "QLabel#cellDetailKind { color: %5; font-size: %6px; }"
                                 "QPlainTextEdit { background-color: %7; color: %3; border: 1px solid %2; "
                                 "selection-background-color: %8; selection-color: #FFFFFF; }"
                                 "QPushButton, QToolButton { color: %3; background: transparent; border: 1px solid %2; "
                                 "border-radius: %9px; padding: 0px %10px; }"
                                 "QPushButton:hover, QToolButton:hover { background-color: rgba(128, 128, 128, 40); }")
                      .arg(background, border, text)
                      .arg(px(kTitlePx))
                      .arg(secondary)
                      .arg(px(kKindPx))
                      .arg(field, accent)
                      .arg(px(4))
                      .arg(px(8)));
}

} // namespace bso::ui
