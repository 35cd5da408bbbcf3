/*
 * A filter field with a magnifier inside it and a row of buttons that start out hidden. Typing
 * reaches the outside twice: at once as textEdited, and as filterChanged when the text has rested
 * for the debounce time. An event filter on the field catches Esc and Shift+Return before the
 * field does, and keeps the icon in place. The bar does no searching: it reports keys, clicks and
 * toggles, and its owner answers through the setters.
 */
#include "ui/SearchBar.h"

#include "ui/IconTemplates.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace bso::ui {

namespace {

// Sizes at ratio 1, scaled in updateDPR, refreshIcon and positionIcon.
constexpr int kFieldHeight = 30;
constexpr int kIconBoxWidth = 20;
constexpr int kIconSide = 16;
constexpr int kIconLeft = 2;

} // namespace

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("topBar"));
    // The controller's style sheet paints the background of this plain QWidget.
    setAttribute(Qt::WA_StyledBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    boxLayout = new QHBoxLayout(this);
    boxLayout->setContentsMargins(12, 6, 12, 6);
    boxLayout->setSpacing(10);

    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("filterEdit"));
    lineEdit->setPlaceholderText(tr("Filter current view..."));
    lineEdit->setClearButtonEnabled(true);
    boxLayout->addWidget(lineEdit, 1);

    // Buttons start hidden: setPagedMode shows the toggles and the whole-file button, setScope the
    // chip. Tab can focus them, but a click leaves the focus where it is, so typing in the field
    // can go on.
    const auto makeButton = [this](const char* name, const QString& text, const QString& tip, bool checkable) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(tip);
        button->setCheckable(checkable);
        button->setFocusPolicy(Qt::TabFocus);
        button->hide();
        boxLayout->addWidget(button);
        return button;
    };
    scopeChip = makeButton("scopeChip", QString(), tr("Search every column"), false);
    matchCaseButton = makeButton("matchCaseToggle", QStringLiteral("Aa"), tr("Match case"), true);
    regexButton = makeButton("regexToggle", QStringLiteral(".*"), tr("Regular expression (RE2 syntax)"), true);
    wholeFileButton = makeButton("wholeFileButton", tr("Whole file"), tr("Filter the whole file (Enter)"), false);
    connect(matchCaseButton, &QToolButton::toggled, this, &SearchBar::ruleTogglesChanged);
    connect(regexButton, &QToolButton::toggled, this, &SearchBar::ruleTogglesChanged);
    connect(wholeFileButton, &QToolButton::clicked, this, &SearchBar::wholeFileRequested);
    // A click only asks for the scope to go; the chip stays until setScope is called with an empty
    // name.
    connect(scopeChip, &QToolButton::clicked, this, &SearchBar::scopeCleared);
    connect(lineEdit, &QLineEdit::textEdited, this, &SearchBar::textEdited);

    // A child of the field, so it lies over the field's left margin; clicks pass through it and
    // still place the cursor.
    iconLabel = new QLabel(lineEdit);
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconLabel->setAlignment(Qt::AlignCenter);

    debounceTimer = new QTimer(this);
    debounceTimer->setSingleShot(true);
    debounceTimer->setInterval(kDebounceMs);

    // Each change restarts the single-shot timer, so a burst of typing gives one filterChanged
    // with the final text. textChanged also fires for setText and clear, so changes made from code
    // are reported too, while textEdited is for the user's edits alone.
    connect(lineEdit, &QLineEdit::textChanged, debounceTimer, qOverload<>(&QTimer::start));
    connect(debounceTimer, &QTimer::timeout, this, [this] { emit filterChanged(lineEdit->text()); });
    connect(lineEdit, &QLineEdit::returnPressed, this, [this] {
        if (!lineEdit->text().isEmpty())
            emit nextMatch();
    });

    // Installed once the icon exists, because the filter moves it whenever the field is resized.
    lineEdit->installEventFilter(this);
    updateDPR(1.0);
}

QString SearchBar::text() const
{
    return lineEdit->text();
}

void SearchBar::setText(const QString& text)
{
    lineEdit->setText(text);
}

void SearchBar::clear()
{
    lineEdit->clear();
}

void SearchBar::selectAll()
{
    lineEdit->selectAll();
}

void SearchBar::focusFilter()
{
    // The bar itself takes no keys: the focus goes to the field.
    lineEdit->setFocus(Qt::ShortcutFocusReason);
    lineEdit->selectAll();
}

void SearchBar::setPagedMode(bool paged)
{
    lineEdit->setPlaceholderText(paged ? tr("Filter current page") : tr("Filter current view..."));
    for (QToolButton* button : {matchCaseButton, regexButton, wholeFileButton})
        button->setVisible(paged);
}

// Asks isHidden rather than isVisible, so the answer holds even while the bar's window is not
// shown.
bool SearchBar::offersWholeFile() const { return !wholeFileButton->isHidden(); }

bool SearchBar::matchCase() const
{
    return matchCaseButton->isChecked();
}

bool SearchBar::regex() const
{
    return regexButton->isChecked();
}

// Sets the toggles from outside without ruleTogglesChanged, which would otherwise come back to the
// caller as if the user had clicked, up to once for each button.
void SearchBar::setRuleToggles(bool isRegex, bool isMatchCase)
{
    const QSignalBlocker blockRegex(regexButton);
    const QSignalBlocker blockCase(matchCaseButton);
    regexButton->setChecked(isRegex);
    matchCaseButton->setChecked(isMatchCase);
}

void SearchBar::setScope(const QString& columnName)
{
    scopeChip->setText(tr("in %1  \u00D7").arg(columnName));
    scopeChip->setVisible(!columnName.isEmpty());
}

// Decides whether Esc in the field is taken here and sent as escapePressed, or left to the usual
// key handling.
void SearchBar::setEscapeHandled(bool handled)
{
    escapeHandled = handled;
}

void SearchBar::updateTheme(bool isDark)
{
    dark = isDark;
    refreshIcon();
}

// The icon is redrawn and placed last, after the sizes it depends on have changed.
void SearchBar::updateDPR(double dpr)
{
    scale = dpr;
    const auto px = [this](double v) { return qRound(v * scale); };
    boxLayout->setContentsMargins(px(9), 0, px(9), 0);
    boxLayout->setSpacing(px(10));
    lineEdit->setFixedHeight(px(kFieldHeight));
    for (QToolButton* button : {scopeChip, matchCaseButton, regexButton, wholeFileButton})
        button->setFixedHeight(px(kFieldHeight));
    // Keeps the text clear of the icon: at ratio 1.5 the label starts at 3 and is 30 wide, so the
    // text margin is 33.
    lineEdit->setTextMargins(px(kIconBoxWidth) + px(kIconLeft), 0, px(8), 0);
    iconLabel->setFixedSize(px(kIconBoxWidth), px(kFieldHeight));
    refreshIcon();
    positionIcon();
}

void SearchBar::refreshIcon()
{
    const QColor color(dark ? QStringLiteral("#EEEEEE") : QStringLiteral("#212121"));
    const int side = qRound(kIconSide * scale);
    const QIcon icon = createIcon(icons::kMagnifier, color, side);
    iconLabel->setPixmap(icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
}

void SearchBar::positionIcon()
{
    // The label is as high as the field in updateDPR, which makes the offset 0; the halving
    // centres it if the two heights differ.
    iconLabel->move(qRound(kIconLeft * scale), (lineEdit->height() - iconLabel->height()) / 2);
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lineEdit)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        positionIcon();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the field and from anything beyond it.
        if (key->key() == Qt::Key_Escape && escapeHandled) {
            emit escapePressed();
            return true;
        }
        // Shift+Return steps back; keypad Enter (even with Shift) steps on.
        if (key->key() == Qt::Key_Return && (key->modifiers() & Qt::ShiftModifier)) {
            // Consumed even when the field is empty; passed on, the key would make the field emit
            // returnPressed, which stands for the next match.
            if (!lineEdit->text().isEmpty())
                emit prevMatch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace bso::ui
