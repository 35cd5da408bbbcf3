/*
 * Builds the pane once and then shows one state at a time. Each show method stores a profile, or
 * an empty one, then showTitled sets the heading and what is visible, then setStatus fills the
 * line below. The order matters, because showTitled hands the stored profile to the body. Clicks
 * in the body, Cancel and Esc during a run leave as signals, and the state stays as it is until
 * the owner calls a show method or clear. updateTheme sets sizes and colours apart from all this.
 */
#include "ui/ProfilePane.h"

#include "ui/ProfileBody.h"
#include "ui/ProfileFormat.h"
#include "ui/ProfileMarkdown.h"
#include "ui/ProfilePalette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace bso::ui {

namespace {

// Pixels at ratio 1; updateTheme and sizeHint scale them.
constexpr int kMargin = 8;
constexpr int kSpacing = 6;
constexpr int kTitlePx = 13;
constexpr int kTextPx = 12;
constexpr int kButtonHeight = 24;
constexpr int kProgressHeight = 3;
constexpr int kPreferredWidth = 300;
// The progress bar's steps: tenths of a percent.
constexpr int kProgressSteps = 1000;
// QLabel reports a click only on an anchor, so each link needs an href, but the handlers ignore
// which one it was: each label holds a single link.
const QLatin1String kCopyLink("copy");
const QLatin1String kCancelLink("cancel");

// A line of plain text that wraps at the pane's width.
QLabel* wrappedLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Column names and error texts end up here, so anything in them that looks like markup has to
    // show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* linkLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

// updateTheme and clear come last because they reach into the layout and the widgets made above
// them.
ProfilePane::ProfilePane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profilePane"));
    // Esc reaches keyPressEvent only with the focus in the pane, which a click or Tab can give it.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    titleLabel = wrappedLabel(QStringLiteral("profileTitle"), this);
    copyLink = linkLabel(QStringLiteral("profileCopy"), this);
    copyLink->setToolTip(tr("Copy the profile as Markdown"));
    closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("profileClose"));
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setToolTip(tr("Close (Esc)"));
    closeButton->setAutoRaise(true);
    top->addWidget(titleLabel, 1);
    top->addWidget(copyLink, 0, Qt::AlignTop);
    top->addWidget(closeButton, 0, Qt::AlignTop);

    auto* statusRow = new QHBoxLayout;
    statusLabel = wrappedLabel(QStringLiteral("profileStatus"), this);
    cancelLink = linkLabel(QStringLiteral("profileCancel"), this);
    cancelLink->setToolTip(tr("Stop the profile and keep what it counted (Esc)"));
    statusRow->addWidget(statusLabel, 1);
    statusRow->addWidget(cancelLink, 0, Qt::AlignTop);

    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("profileProgress"));
    progress->setRange(0, kProgressSteps);
    progress->setTextVisible(false);

    body = new ProfileBody(this);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    // The body takes the viewport's width, so with the horizontal bar off it scrolls in height
    // only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);

    layout->addLayout(top);
    layout->addLayout(statusRow);
    layout->addWidget(progress);
    layout->addWidget(scroll, 1);
    // Takes the room the profile leaves when there is none (a failure).
    layout->addStretch(0);

    // The Markdown is made at the click, so during a run it holds the counts of the latest
    // showRunning.
    connect(copyLink, &QLabel::linkActivated, this, [this] {
        QGuiApplication::clipboard()->setText(markdown(), QClipboard::Clipboard);
    });
    connect(cancelLink, &QLabel::linkActivated, this, &ProfilePane::cancelRequested);
    connect(closeButton, &QToolButton::clicked, this, &ProfilePane::close);
    connect(body, &ProfileBody::valueActivated, this, &ProfilePane::valueActivated);
    connect(body, &ProfileBody::rangeActivated, this, &ProfilePane::rangeActivated);
    updateTheme(false, 1.0);
    clear();
}

// May be called repeatedly during a run: each call replaces the whole profile, and nothing is
// added up here.
void ProfilePane::showRunning(const QString& column, bool filteredView, const core::ColumnProfile& profile)
{
    profile_ = profile;
    showTitled(column, filteredView, State::Running);
    setStatus(runningText(profile), true);
    // A done of 0.43 becomes step 430 of 1000; a value outside 0 to 1 is held to the nearer end.
    progress->setValue(qRound(std::clamp(profile.done, 0.0, 1.0) * kProgressSteps));
}

void ProfilePane::showWaiting(const QString& column)
{
    profile_ = core::ColumnProfile();
    showTitled(column, true, State::Waiting);
    // Nothing runs yet to cancel: clearing the search ends the wait.
    setStatus(tr("Waiting for the search to end\u2026"), false);
}

// Also ends a run, since passing false to setStatus takes the bar and Cancel away. A complete
// profile has an empty status, so that line disappears too.
void ProfilePane::showProfile(const QString& column, bool filteredView, const core::ColumnProfile& profile)
{
    profile_ = profile;
    showTitled(column, filteredView, State::Shown);
    setStatus(profile.complete ? QString() : partialText(profile), false);
}

// Drops even what a run had counted, so the figures and the copy link go with it.
void ProfilePane::showFailure(const QString& column, bool filteredView, const QString& error)
{
    profile_ = core::ColumnProfile();
    showTitled(column, filteredView, State::Failed);
    setStatus(tr("The profile could not be made: %1").arg(error), false);
}

void ProfilePane::clear()
{
    profile_ = core::ColumnProfile();
    showTitled(QString(), false, State::Empty);
    setStatus(QString(), false);
}

// Running and Shown are the two states with a profile, the same pair markdown tests, so a new
// state with figures must be added in both places. In the other states the body keeps what it was
// last given, hidden with the scroll area.
void ProfilePane::showTitled(const QString& column, bool filteredView, State state)
{
    column_ = column;
    filteredView_ = filteredView;
    state_ = state;
    titleLabel->setText(state == State::Empty ? QString() : profileTitle(column, filteredView));
    const bool hasProfile = state == State::Running || state == State::Shown;
    if (hasProfile)
        body->setProfile(profile_);
    scroll->setVisible(hasProfile);
    copyLink->setVisible(hasProfile);
}

void ProfilePane::setStatus(const QString& text, bool running)
{
    statusLabel->setText(text);
    statusLabel->setVisible(!text.isEmpty());
    cancelLink->setVisible(running);
    progress->setVisible(running);
}

QString ProfilePane::title() const { return titleLabel->text(); }

QString ProfilePane::statusText() const { return statusLabel->text(); }

QString ProfilePane::markdown() const
{
    if (state_ != State::Running && state_ != State::Shown)
        return QString();
    return profileMarkdown(profile_, column_, filteredView_);
}

// Hides first, so a slot on closed finds the pane already out of view. The state is left alone:
// during a run the button sends closed without cancelRequested. QWidget::close is not virtual, so
// a call through a QWidget pointer does not come here.
void ProfilePane::close()
{
    hide();
    emit closed();
}

void ProfilePane::keyPressEvent(QKeyEvent* event)
{
    // Other keys, and Esc with a modifier, go to the base class, which lets them pass on to the
    // parent widget.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Cancelling only asks: the state stays Running until the owner shows the outcome, and from
    // then on Esc closes the pane.
    if (state_ == State::Running)
        emit cancelRequested();
    else
        close();
}

void ProfilePane::setLinks()
{
    // The colour is the link's own: a style sheet over the pane resets the
    // labels' palettes.
    const QString colour = ProfilePalette::forTheme(dark_).link.name();
    const auto link = [&colour](const QLatin1String& href, const QString& text) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
            .arg(QString(href), colour, text.toHtmlEscaped());
    };
    copyLink->setText(link(kCopyLink, tr("Copy profile")));
    cancelLink->setText(link(kCancelLink, tr("Cancel")));
}

QSize ProfilePane::sizeHint() const
{
    return {qRound(kPreferredWidth * scale), QWidget::sizeHint().height()};
}

// Stores the theme before setLinks reads it, and the ratio for sizeHint. At ratio 1.5 the margin
// of 8 becomes 12, and the title's 13 becomes 19.5, rounded to 20.
void ProfilePane::updateTheme(bool dark, double dpr)
{
    dark_ = dark;
    scale = dpr;
    const ProfilePalette palette = ProfilePalette::forTheme(dark);
    const auto px = [dpr](int v) { return qRound(v * dpr); };
    layout()->setContentsMargins(px(kMargin), px(kMargin), px(kMargin), px(kMargin));
    layout()->setSpacing(px(kSpacing));
    closeButton->setFixedSize(px(kButtonHeight), px(kButtonHeight));
    // The link's line as high as the button beside it, its text centred.
    copyLink->setFixedHeight(px(kButtonHeight));
    progress->setFixedHeight(px(kProgressHeight));
    // Without this attribute a QWidget subclass does not paint the style sheet's background and
    // border.
    setAttribute(Qt::WA_StyledBackground, true);
    // Each arg call fills the lowest markers still left: three names take %1 to %3, the title's
    // size %4, three more names %5 to %7, then the radius %8 and the text size %9. Moving a call
    // shifts the values after it.
    setStyleSheet(QStringLiteral("QWidget#profilePane { background-color: %1; border-left: 1px solid %2; }"
                                 "QWidget { font-size: %9px; }"
                                 "QLabel { color: %3; }"
                                 "QLabel#profileTitle { font-size: %4px; font-weight: 600; }"
                                 "QLabel#profileStatus { color: %5; }"
                                 "QScrollArea, QWidget#profileBody { background: transparent; }"
                                 "QProgressBar { border: none; background-color: %6; }"
                                 "QProgressBar::chunk { background-color: %7; }"
                                 "QToolButton { color: %3; background: transparent; border: 1px solid %2; "
                                 "border-radius: %8px; }"
                                 "QToolButton:hover { background-color: rgba(128, 128, 128, 40); }")
                      .arg(palette.background.name(), palette.border.name(), palette.text.name())
                      .arg(px(kTitlePx))
                      .arg(palette.secondary.name(), palette.barTrack.name(), palette.bar.name())
                      .arg(px(4))
                      .arg(px(kTextPx)));
    body->setColours(palette, dpr);
    setLinks();
}

} // namespace bso::ui
