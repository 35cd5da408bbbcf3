/*
 * Sets up the table viewer and ties its parts together. The constructor creates just the session
 * and the settings; init() builds the widgets, connections, actions and controllers on the first
 * load or the first call for automation. A load then places the widgets in the host's layouts,
 * applies the host's options and opens the host's file. Page buttons, moves past the table's edge
 * and page shortcuts all meet in the navigator. Theme and pixel ratio are kept in one shared
 * object, and a change to either ends in restyle(), which copes with parts that do not exist yet.
 */
#include "plugin/Brisolo.h"

#include "contract/DllPath.h"
#include "contract/ViewOptions.h"

#include "core/Budgets.h"
#include "plugin/AutomationSurface.h"
#include "plugin/CellDetail.h"
#include "plugin/FilterController.h"
#include "plugin/FormatRouting.h"
#include "plugin/PageNavigator.h"
#include "plugin/ProfileController.h"
#include "plugin/ReadingChoices.h"
#include "plugin/SaveController.h"
#include "plugin/SearchController.h"
#include "plugin/TableList.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/CellDetailPane.h"
#include "ui/FilterRow.h"
#include "ui/PageBar.h"
#include "ui/ProfilePane.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TableRenderer.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedLayout>

#include <tuple>

using bso::ui::ActionRegistry;

namespace {

// The actions whose state the viewer changes after registering them.
const QString kCopyAction = QStringLiteral("Brisolo.copy");
const QString kViewTextAction = QStringLiteral("Brisolo.viewText");
const QString kReadingAction = QStringLiteral("Brisolo.readingOptions");
const QString kSortCodePointsAction = QStringLiteral("Brisolo.sortCodePoints");

} // namespace

// name() is virtual, but it runs here as Brisolo's own and reads no member, so the settings can
// use it during construction.
Brisolo::Brisolo(QWidget* parent)
    : ViewerBase(parent)
    , session(std::make_unique<bso::session::ViewSession>())
    , settings(name())
{
    qDebug() << "[Brisolo]" << this;
}

Brisolo::~Brisolo()
{
    // Must come first: the header state is read from the renderer, which deleteHostedWidgets()
    // destroys. The renderer is null if no load ever ran or the host already deleted it.
    if (widgets.renderer)
        settings.saveHeaderState(*widgets.renderer);
    emit cancelRequested();
    // The session stops while the widgets its signals lead to still exist.
    session->shutdown();
    deleteHostedWidgets();
    qDebug() << "[Brisolo]"
             << "~" << this;
}

void Brisolo::deleteHostedWidgets()
{
    // Widgets added to the host's layouts were reparented to the host's
    // widget; they belong to this viewer all the same and leave with it. A
    // host that tears its window down may have deleted some already.
    delete widgets.textViewButton.data();
    // Runs backwards, so what was made last goes first. A widget deleted along with its parent
    // leaves its QPointer null, and deleting null does nothing.
    for (auto it = widgets.hosted.rbegin(); it != widgets.hosted.rend(); ++it)
        delete it->data();
    widgets.hosted.clear();
}

QString Brisolo::name() const { return QStringLiteral("Brisolo"); }

// The 960 x 600 base is scaled by the host option's ratio, else by the last ratio given to
// updateDPR(), else by 1. A ratio of 1.5 gives 1440 x 900.
QSize Brisolo::getContentSize() const
{
    double ratio = 1.0;
    if (options() && options()->dpr() > 0)
        ratio = options()->dpr();
    else if (theme.dpr > 0)
        ratio = theme.dpr;
    return QSize(qRound(960 * ratio), qRound(600 * ratio));
}

vantor::ViewerAutomation& Brisolo::automation()
{
    // Tools may ask before any file is loaded; init() creates the surface as its last step, so the
    // reference is valid from here on.
    init();
    return *surface;
}

void Brisolo::onCopyTriggered()
{
    // A text field with the focus copies its own selection.
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
        if (edit->hasSelectedText())
            edit->copy();
        // Returns even with nothing selected, so a copy shortcut pressed in a text field does not
        // put table cells on the clipboard.
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        if (text->textCursor().hasSelection())
            text->copy();
        return;
    }
    // While the failure page stands in the table's place there is nothing visible to copy, so the
    // table's selection is left alone.
    if (widgets.renderer && widgets.stack && widgets.stack->currentWidget() == detail->area())
        widgets.renderer->copyToClipboard();
}

// Keeps the tool button and the shortcut action in step. Either may be absent: init() calls this
// before the button is made, and loadImpl() calls it again once it is.
void Brisolo::enableTextView(bool enabled)
{
    if (widgets.textViewButton)
        widgets.textViewButton->setEnabled(enabled);
    if (!actions)
        return;
    if (QAction* action = actions->action(kViewTextAction))
        action->setEnabled(enabled);
}

void Brisolo::openInTextViewer()
{
    if (currentPath.isEmpty() && hostPath.isEmpty())
        return;
    emit sigCommand(vantor::code(vantor::HostCommand::OpenInViewer), QStringLiteral("Text"));
}

void Brisolo::init()
{
    // The renderer doubles as the mark that start-up is done, so repeated loads and automation()
    // calls return here.
    if (widgets.renderer)
        return;
    // Registers the list type under the QVector/QPair spelling as well, so a lookup by that name
    // finds it.
    qRegisterMetaType<QList<std::pair<QString, QString>>>("QVector<QPair<QString, QString>>");
    buildParts();
    const QString dllPath = vantor::getDLLPath();
    if (dllPath.isEmpty())
        qDebug() << "[Brisolo]"
                 << "get DLL path failed" << dllPath;
    else
        QCoreApplication::addLibraryPath(dllPath);
    // Both connect steps need the widgets from buildParts(); the actions and controllers that
    // follow are handed those same widgets.
    connectParts();
    connectSession();

    actions = std::make_unique<ActionRegistry>(this);
    settings.file().sync();
    // Shortcuts are loaded before the first action is registered, here or in a controller below.
    actions->loadShortcuts(settings.file());
    registerActions();
    // The order of the controllers matters: the filters are handed the search, and the profile is
    // handed the filters.
    search = new bso::plugin::SearchController(
        this, {session.get(), widgets.searchBar, widgets.statusBar, widgets.pageBar, widgets.renderer}, *actions);
    connect(search, &bso::plugin::SearchController::failed, this, &Brisolo::noteFailure);
    connect(search, &bso::plugin::SearchController::searchStarted, this, [this] { facts.forgetSearch(); });
    connect(search, &bso::plugin::SearchController::searchEnded, this, [this](qint64 elapsedMs) {
        facts.noteSearchTime(elapsedMs);
        reportPagedFacts();
    });
    connect(search, &bso::plugin::SearchController::rowRequested, this,
            [this](qint64 row) { navigator->goToRow(row); });
    filters = new bso::plugin::FilterController(
        this, {session.get(), widgets.renderer, widgets.searchBar, search}, *actions);
    profile = new bso::plugin::ProfileController(this, {session.get(), widgets.renderer, filters, detail->area()},
                                                 *actions);
    // The profile pane is made after buildParts() filled the list, so it is added here to be
    // deleted with the other widgets.
    widgets.hosted.push_back(profile->pane());
    saving = new bso::plugin::SaveController(this, {session.get(), widgets.renderer, widgets.statusBar}, *actions);
    widgets.pageBar->setShortcutHints(actions->shortcutNativeText(QStringLiteral("Brisolo.pageFirst")),
                                      actions->shortcutNativeText(QStringLiteral("Brisolo.pagePrev")),
                                      actions->shortcutNativeText(QStringLiteral("Brisolo.pageNext")),
                                      actions->shortcutNativeText(QStringLiteral("Brisolo.pageLast")));
    // Waits until the controllers have had the registry too, so that it covers their actions as
    // well as the viewer's.
    settings.writeDefaults(*actions);
    widgets.renderer->setCopyAction(actions->action(kCopyAction));
    widgets.renderer->setShowRowIndex(settings.showRowIndex());
    enableTextView(!hostPath.isEmpty());
    search->setRuleToggles(settings.searchRegex(), settings.searchMatchCase());
    // Uses applyTextOrder() rather than setSortByCodePoints(), since a value just read from the
    // settings need not be written back.
    applyTextOrder(settings.sortByCodePoints());
    surface = std::make_unique<bso::plugin::AutomationSurface>(*this);
}

void Brisolo::buildParts()
{
    widgets.searchBar = new bso::ui::SearchBar(this);
    tableList = new bso::plugin::TableList(this);
    // A ratio the host set before the first load sizes the list too.
    tableList->setRatio(theme.dpr);
    widgets.statusBar = new bso::ui::StatusBar(this);
    widgets.pageBar = new bso::ui::PageBar(this);
    widgets.pageBar->hide();
    widgets.renderer = new bso::ui::TableRenderer(this);
    detail = new bso::plugin::CellDetail(this, widgets.renderer, session.get());
    // Holds two pages, the table's area and the failure page. The area is added first, and a
    // QStackedLayout makes its first widget the current one.
    widgets.stack = new QStackedLayout;
    widgets.stack->addWidget(detail->area());
    widgets.failurePage = new QLabel(this);
    widgets.failurePage->setObjectName(QStringLiteral("failurePage"));
    widgets.failurePage->setAlignment(Qt::AlignCenter);
    widgets.failurePage->setWordWrap(true);
    widgets.failurePage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widgets.stack->addWidget(widgets.failurePage);
    // The order here decides the order of deletion, which runs from the back.
    widgets.hosted = {widgets.searchBar.data(), tableList->widget(), widgets.statusBar.data(), widgets.pageBar.data(),
                      widgets.renderer.data(),  detail->pane(),      detail->area(),          widgets.failurePage.data(),
                      widgets.stack.data()};
    navigator = std::make_unique<bso::plugin::PageNavigator>(*session, *widgets.renderer);
}

void Brisolo::connectParts()
{
    bso::ui::TableRenderer* renderer = widgets.renderer;
    bso::ui::StatusBar* statusBar = widgets.statusBar;
    bso::ui::PageBar* pageBar = widgets.pageBar;
    // A chosen table is opened from the file on screen, not from the path the host last gave.
    connect(tableList, &bso::plugin::TableList::tableChosen, this,
            [this](const QString& table) { openTable(currentPath, table); });
    connect(renderer, &bso::ui::TableRenderer::currentItemChanged, this,
            [this](const QString& header, const QString& value, int row, int) {
                onCurrentItemChanged(header, value, row);
            });
    connect(renderer->horizontalHeader(), &QHeaderView::sectionClicked, this, &Brisolo::onSortClicked);
    connect(statusBar, &bso::ui::StatusBar::cancelSortRequested, this, [this] { session->cancelSort(); });
    using Move = vantor::PageMove;
    connect(pageBar, &bso::ui::PageBar::firstClicked, this, [this] { navigator->move(Move::First); });
    connect(pageBar, &bso::ui::PageBar::prevClicked, this, [this] { navigator->move(Move::Previous); });
    connect(pageBar, &bso::ui::PageBar::nextClicked, this, [this] { navigator->move(Move::Next); });
    connect(pageBar, &bso::ui::PageBar::lastClicked, this, [this] { navigator->move(Move::Last); });
    connect(renderer, &bso::ui::TableRenderer::pageUpRequested, this, [this] { navigator->moveFromEdge(true); });
    connect(renderer, &bso::ui::TableRenderer::pageDownRequested, this, [this] { navigator->moveFromEdge(false); });
    // A negative count means the copy went over its budget, which is also recorded as a failure.
    // Other values are the number of rows left truncated: 3 shows "Copy incomplete: 3 truncated
    // row(s)...".
    connect(renderer, &bso::ui::TableRenderer::copyRefetchIncomplete, this, [this](int failedRows) {
        if (failedRows < 0) {
            widgets.statusBar->setValueText(
                tr("Copy failed: %1 MiB payload budget exceeded").arg(bso::core::kCopyBudgetMiB));
            noteFailure(bso::core::FailureKind::OverBudget);
        } else {
            widgets.statusBar->setValueText(
                tr("Copy incomplete: %1 truncated row(s) could not be refreshed").arg(failedRows));
        }
    });
    connect(renderer, &bso::ui::TableRenderer::refetchRowsRequested, this,
            [this](uint64_t copyRequestId, bool, const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys) {
                // The copy's request id travels with the row keys, so the answer can be matched to
                // the copy that asked.
                session->refetch(copyRequestId, rowKeys);
            });
    reading = new bso::plugin::ReadingChoices(this, statusBar);
    connect(reading, &bso::plugin::ReadingChoices::choiceMade, this, &Brisolo::chooseReading);
}

void Brisolo::registerActions()
{
    actions->registerAction(QStringLiteral("Brisolo.find"), tr("Find"), QKeySequence(QKeySequence::Find),
                            [this] { widgets.searchBar->focusFilter(); }, false);
    actions->registerAction(kCopyAction, tr("Copy"), QKeySequence(QKeySequence::Copy), [this] { onCopyTriggered(); },
                            false);
    actions->registerAction(kViewTextAction, tr("View in Text viewer"),
                            QKeySequence(QStringLiteral("Ctrl+Alt+T"), QKeySequence::NativeText),
                            [this] { openInTextViewer(); }, false);
    using Move = vantor::PageMove;
    // QT_TR_NOOP only marks the texts for translation; tr(text) in the loop looks them up at run
    // time.
    const std::tuple<const char*, const char*, QKeyCombination, Move> pages[] = {
        {"Brisolo.pageFirst", QT_TR_NOOP("First page"), Qt::CTRL | Qt::Key_Home, Move::First},
        {"Brisolo.pagePrev", QT_TR_NOOP("Previous page"), Qt::CTRL | Qt::Key_PageUp, Move::Previous},
        {"Brisolo.pageNext", QT_TR_NOOP("Next page"), Qt::CTRL | Qt::Key_PageDown, Move::Next},
        {"Brisolo.pageLast", QT_TR_NOOP("Last page"), Qt::CTRL | Qt::Key_End, Move::Last}};
    for (const auto& [id, text, keys, move] : pages) {
        // The move is copied into the lambda, because the array it comes from is gone when the
        // shortcut is used.
        actions->registerAction(QLatin1String(id), tr(text), QKeySequence(keys),
                                [this, move = move] { navigator->move(move); }, false);
    }
    QAction* readingAction = actions->registerAction(kReadingAction, tr("Reading options"),
                                                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
                                                     [this] { widgets.statusBar->showFormatMenu(); }, false);
    readingAction->setEnabled(false);
    // Has no default shortcut and no callback: it is a checkable action, and its toggled signal
    // does the work.
    QAction* codePoints = actions->registerAction(kSortCodePointsAction, tr("Sort by code points"), QKeySequence(),
                                                  {}, true);
    connect(codePoints, &QAction::toggled, this, &Brisolo::setSortByCodePoints);
    widgets.renderer->addHeaderAction(codePoints);
}

// The path for a user's choice: applied first, then kept for the next start.
void Brisolo::setSortByCodePoints(bool on)
{
    applyTextOrder(on);
    settings.setSortByCodePoints(on);
}

// Gives the session and the renderer the same text order, then has the filters read again under
// it. Needs the renderer and the action registry, so it cannot run before init() has made them.
void Brisolo::applyTextOrder(bool codePoints)
{
    const auto order = codePoints ? bso::core::TextOrder::CodePoint : bso::core::TextOrder::Natural;
    session->setTextOrder(order);
    widgets.renderer->setTextOrder(order);
    if (filters)
        filters->readAgain();
    if (QAction* action = actions->action(kSortCodePointsAction)) {
        // Without the blocker, setChecked() would emit toggled, which leads back through
        // setSortByCodePoints() to a second round and a write to the settings.
        const QSignalBlocker quiet(action);
        action->setChecked(codePoints);
    }
}

// Runs for each load, so every insertion first checks that the widget is not already in the
// layout. The path and the host's options are set before openFile(), which must find the format
// and reading choice in place.
void Brisolo::loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout)
{
    init();
    if (layout && layout->indexOf(widgets.searchBar) < 0) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(theme.spacing());
        layout->addWidget(widgets.searchBar, 0);
        // The stretch of 1 gives the table or failure page all spare height; the bars, with 0,
        // keep their own.
        layout->addLayout(widgets.stack, 1);
        layout->addWidget(widgets.pageBar, 0);
        layout->addWidget(widgets.statusBar, 0);
    }
    if (auto* barLayout = qobject_cast<QHBoxLayout*>(static_cast<QWidget*>(widgets.searchBar)->layout())) {
        if (barLayout->indexOf(tableList->widget()) < 0)
            barLayout->insertWidget(0, tableList->widget(), 0);
    }
    placeTextViewButton(toolLayout);
    hostPath = options() ? options()->path() : QString();
    enableTextView(!hostPath.isEmpty());
    applyHostOptions();
    if (!hostPath.isEmpty())
        openFile(hostPath, QString());
}

void Brisolo::placeTextViewButton(QHBoxLayout* toolLayout)
{
    // The button is made once and reused by later loads; only its tooltip, place and visibility
    // are brought up to date.
    if (!widgets.textViewButton) {
        widgets.textViewButton = new QPushButton(this);
        widgets.textViewButton->setObjectName(QStringLiteral("textViewBtn"));
        widgets.textViewButton->setFlat(true);
        widgets.textViewButton->setFocusPolicy(Qt::NoFocus);
        connect(widgets.textViewButton, &QPushButton::clicked, this, &Brisolo::openInTextViewer);
    }
    QPushButton* button = widgets.textViewButton;
    const QString hint = actions->shortcutNativeText(kViewTextAction);
    button->setToolTip(hint.isEmpty() ? tr("View in Text viewer") : tr("View in Text viewer (%1)").arg(hint));
    // With no tool layout the button has no place in the host's window; the shortcut action still
    // works.
    if (!toolLayout) {
        button->hide();
        return;
    }
    if (toolLayout->indexOf(button) < 0) {
        // The stretch takes up the free space before the button and pushes it to the far end.
        toolLayout->addStretch(0);
        toolLayout->addWidget(button, 0);
    }
    button->show();
}

void Brisolo::applyHostOptions()
{
    if (!options())
        return;
    // The host's reading choice is tied to hostPath, which loadImpl() has to set first.
    reading->takeHostChoice(*options(), hostPath);
    hostFormat = bso::plugin::requestedFormat(*options());
    // Pairs each option with the QWidget setter it feeds; the declared pointer type picks the
    // overload that takes a QSize.
    for (const auto& [key, apply] :
         {std::pair<const char*, void (QWidget::*)(const QSize&)>{"size_min_viewer", &QWidget::setMinimumSize},
          {"size_max_viewer", &QWidget::setMaximumSize}}) {
        const QVariant value = options()->property(QString::fromLatin1(key), QVariant());
        if (value.isValid() && value.canConvert<QSize>()) {
            const QSize size = value.toSize();
            // Both sides must be positive: a size of 0 x 600 is ignored and the widget keeps its
            // present limit.
            if (size.width() > 0 && size.height() > 0)
                (this->*apply)(size);
        }
    }
    updateTheme(options()->theme());
    updateDPR(options()->dpr());
}

void Brisolo::updateTheme(int code)
{
    theme.dark = vantor::isDarkTheme(code, bso::ui::ViewerTheme::systemIsDark());
    if (widgets.searchBar)
        widgets.searchBar->updateTheme(theme.dark);
    restyle();
}

void Brisolo::updateDPR(double value)
{
    // Stored even before the widgets exist: buildParts() sizes the table list from it, and
    // getContentSize() falls back on it.
    theme.dpr = value;
    if (widgets.searchBar)
        widgets.searchBar->updateDPR(theme.dpr);
    if (layout())
        layout()->setSpacing(theme.spacing());
    restyle();
}

// Passes the current theme and ratio to the parts that exist. The host may set either before
// init(), when none do.
void Brisolo::restyle()
{
    if (widgets.statusBar)
        widgets.statusBar->updateTheme(theme.dark, theme.dpr);
    if (widgets.pageBar)
        widgets.pageBar->updateTheme(theme.dark, theme.dpr);
    if (widgets.renderer)
        widgets.renderer->updateTheme(theme.dark, theme.dpr);
    if (detail)
        detail->pane()->updateTheme(theme.dark, theme.dpr);
    if (profile)
        profile->pane()->updateTheme(theme.dark, theme.dpr);
    if (filters)
        filters->row()->updateTheme(theme.dark, theme.dpr);
    // Also covers the table list below, which buildParts() creates along with these bars.
    if (!widgets.searchBar || !widgets.statusBar)
        return;
    theme.styleBars(*widgets.searchBar, *widgets.statusBar);
    if (widgets.textViewButton)
        theme.styleTextViewButton(*widgets.textViewButton);
    tableList->setRatio(theme.dpr);
}
