/*
 * Runs a plugin's viewer inside a main window and records what it reports. Opening a file replaces
 * the viewer, resets the load record and rebuilds the options, then passes the viewer the host's
 * two layouts and shares its actions with the menus and the facts panel. From then on the viewer
 * speaks through one signal, handled in onCommand, which updates the record, status line and fact
 * rows before passing the command on. The theme and ratio are members of the window, so they carry
 * over from one file to the next.
 */
#include "host/HostWindow.h"

#include "contract/HostProtocol.h"
#include "contract/ViewerPluginInterface.h"
#include "host/FactsPanelFit.h"
#include "host/ShortcutsDialog.h"
#include "host/TextViewerWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>

namespace {

// The window's first size, within this share of the screen's free area.
const QSize kFirstSize(1240, 720);
constexpr double kScreenShare = 0.9;

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2B, 0x2B, 0x2B), base(0x1E, 0x1E, 0x1E), text(0xEE, 0xEE, 0xEE);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x02, 0x88, 0xD1));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x75, 0x75, 0x75));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x75, 0x75, 0x75));
    return p;
}

} // namespace

HostWindow::HostWindow(ViewerPluginInterface* plugin, QWidget* parent)
    : QMainWindow(parent)
    , plugin_(plugin)
{
    setAcceptDrops(true);
    setWindowTitle(tr("Brisolo Preview"));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The tool row: the file name on the left, viewer tools on the right.
    toolLayout_ = new QHBoxLayout;
    toolLayout_->setContentsMargins(8, 2, 8, 2);
    fileLabel_ = new QLabel(central);
    toolLayout_->addWidget(fileLabel_, 1);
    outer->addLayout(toolLayout_);
    mainLayout_ = new QVBoxLayout;
    outer->addLayout(mainLayout_, 1);
    setCentralWidget(central);

    factsTable_ = new QTableWidget(0, 2, this);
    factsTable_->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    factsTable_->horizontalHeader()->setStretchLastSection(true);
    factsTable_->verticalHeader()->hide();
    factsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    factsDock_ = new QDockWidget(tr("File facts"), this);
    factsDock_->setObjectName(QStringLiteral("factsDock"));
    factsDock_->setWidget(factsTable_);
    factsDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::RightDockWidgetArea, factsDock_);

    loadStatus_ = new QLabel(this);
    statusBar()->addWidget(loadStatus_, 1);
    // buildMenus takes the dock's toggle action, so factsDock_ has to exist by now.
    buildMenus();
    resize(kFirstSize);
}

void HostWindow::fitToScreen()
{
    const QScreen* shown = screen();
    if (!shown)
        return;
    // In device-independent pixels, as the window's size: a scale factor
    // shrinks the room, not the window.
    const QSize room = shown->availableGeometry().size() * kScreenShare;
    // Each side is limited separately: a free area of 1280 x 800 leaves room for 1152 x 720, so
    // the width drops from 1240 to 1152 and the height stays 720.
    resize(kFirstSize.boundedTo(room));
}

void HostWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Open a file"), QFileInfo(options_.path()).absolutePath(),
            tr("Tables (*.csv *.tsv *.sqlite *.sqlite3 *.db *.db3 *.sl3);;All files (*)"));
        // A cancelled dialog returns an empty path, and the current file stays open.
        if (!path.isEmpty())
            openFile(path);
    });
    fileMenu_ = file;
    quitSeparator_ = file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, qApp, &QApplication::quit);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    viewMenu_ = view;
    // Checked while the panel is shown; closing the panel unchecks it.
    QAction* facts = factsDock_->toggleViewAction();
    facts->setText(tr("File &facts"));
    facts->setObjectName(QStringLiteral("viewFileFacts"));
    view->addAction(facts);
    // The constructor makes the window its QObject parent, which deletes it; no pointer needs
    // keeping.
    new FactsPanelFit(*this, *factsDock_, *facts);
    QMenu* theme = view->addMenu(tr("&Theme"));
    themeGroup_ = new QActionGroup(this);
    using vantor::ThemeCode;
    const std::pair<QString, int> themes[] = {{tr("&Light"), vantor::code(ThemeCode::Light)},
                                              {tr("&Dark"), vantor::code(ThemeCode::Dark)},
                                              {tr("Follow the &system"), vantor::code(ThemeCode::FollowSystem)}};
    for (const auto& [text, code] : themes) {
        QAction* action = theme->addAction(text);
        action->setCheckable(true);
        action->setData(code);
        action->setChecked(code == theme_);
        themeGroup_->addAction(action);
        // The init-capture copies the code: before C++20 a lambda cannot capture a structured
        // binding by its name alone.
        connect(action, &QAction::triggered, this, [this, code = code] { setThemeCode(code); });
    }

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&Keyboard shortcuts"), this, &HostWindow::showShortcuts)
        ->setObjectName(QStringLiteral("helpShortcuts"));
}

// isVisible() also depends on the window, so this is false until the window itself is shown.
bool HostWindow::factsShown() const { return factsDock_->isVisible(); }

void HostWindow::showShortcuts()
{
    if (!shortcutsDialog_)
        shortcutsDialog_ = new ShortcutsDialog(this);
    // Read afresh each time: a new viewer brings its own actions.
    shortcutsDialog_->setActions(viewer_ ? viewer_->actions() : QList<QAction*>());
    shortcutsDialog_->show();
    shortcutsDialog_->raise();
}

// Stores the code for viewers still to come, then brings the menu, the application palette, the
// current options and the current viewer into line. The palette is set before updateTheme, so the
// viewer restyles itself with the new one already in place.
void HostWindow::setThemeCode(int theme)
{
    theme_ = theme;
    // setChecked does not emit triggered, so moving the check mark here does not call this method
    // again.
    for (QAction* action : themeGroup_->actions())
        action->setChecked(action->data().toInt() == theme);
    applyHostPalette();
    options_.setTheme(theme);
    if (viewer_)
        viewer_->updateTheme(theme);
}

void HostWindow::applyHostPalette()
{
    // The host themes its own widgets; the viewer styles its bars itself and
    // inherits the table's palette from here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Each code but Dark, following the system included, keeps the palette that Fusion reports.
    QPalette palette = QApplication::style()->standardPalette();
    if (theme_ == vantor::code(vantor::ThemeCode::Dark))
        palette = darkPalette();
    QApplication::setPalette(palette);
}

void HostWindow::openFile(const QString& path, const QVariantMap& properties)
{
    // A host deletes the old viewer and creates a new one for every file.
    if (viewer_) {
        // viewer_ is a QPointer and turns null with this delete, so nothing below can reach the
        // old viewer through it.
        QWidget* old = viewer_.data(); // ViewerBase's destructor is protected
        delete old;
    }
    // What the old viewer put into the tool row (its stretch) goes too.
    for (int i = toolLayout_->count() - 1; i >= 0; --i) {
        if (toolLayout_->itemAt(i)->widget() != fileLabel_)
            delete toolLayout_->takeAt(i);
    }
    load_.loadState = vantor::code(vantor::LoadState::None);
    load_.tablesShown = 0;
    load_.failures = 0;
    // -1 means no page has been timed yet; onCommand fills it in once per file.
    load_.firstPageMs = -1;
    facts_.clear();
    factsTable_->setRowCount(0);
    fileLabel_->setText(QFileInfo(path).fileName());
    loadStatus_->setText(path.isEmpty() ? tr("No file") : tr("Loading %1").arg(QFileInfo(path).fileName()));
    setWindowTitle(path.isEmpty() ? tr("Brisolo Preview") : tr("%1 - Brisolo Preview").arg(QFileInfo(path).fileName()));

    // Starting from fresh options drops the properties given for the previous file.
    options_ = ViewOptions();
    options_.setPath(path);
    options_.setTheme(theme_);
    options_.setDpr(dpr_);
    options_.setProperty(QStringLiteral("size_min_viewer"), QSize(320, 200));
    options_.setProperty(QStringLiteral("size_max_viewer"), QSize(16384, 16384));
    for (auto it = properties.begin(); it != properties.end(); ++it)
        options_.setProperty(it.key(), it.value());
    const QString format = QString::fromLatin1(kFormatOption);
    // Picks recognition by content for a suffix the plugin does not list. With csv and tsv listed,
    // "DATA.CSV" is lowered to csv and gets no option, while "notes.txt" and "README" (empty
    // suffix) get "content". A format named by the caller wins, and an empty list turns the test
    // off.
    if (!path.isEmpty() && !pluginExtensions_.isEmpty() && !properties.contains(format)
        && !pluginExtensions_.contains(QFileInfo(path).suffix().toLower()))
        options_.setProperty(format, QStringLiteral("content"));

    viewer_ = plugin_->createViewer(centralWidget());
    // From here the window has a path but no viewer; setThemeCode and showShortcuts test viewer_
    // for that reason.
    if (!viewer_) {
        loadStatus_->setText(tr("The plugin created no viewer"));
        load_.loadState = vantor::code(vantor::LoadState::Failed);
        return;
    }
    // The connection is made before loadImpl so that a command emitted during loading is not lost.
    // The string form is matched at run time: changing onCommand's signature without these strings
    // still compiles but breaks the connection.
    connect(viewer_.data(), SIGNAL(sigCommand(view_command_type, QVariant)), this,
            SLOT(onCommand(view_command_type, QVariant)));
    mainLayout_->addWidget(viewer_, 1);
    viewer_->setOptions(&options_);
    viewer_->markLoadStart();
    // Started ahead of loadImpl, so firstPageMs includes the time spent in that call.
    load_.clock.start();
    // The viewer fills the layout its base class installed on it; the tool
    // row is the host's own.
    viewer_->loadImpl(qobject_cast<QBoxLayout*>(viewer_->layout()), toolLayout_);
    // Both calls read the viewer's action list once, after loadImpl, so actions added during
    // loading are included and later ones are not.
    shareViewerKeys();
    offerViewerActions();
    viewer_->show();
}

void HostWindow::shareViewerKeys()
{
    // The viewer's keys hold while the focus is inside it; the facts panel
    // is about its file, so they hold there too. Copy stays the panel's own.
    const QList<QKeySequence> copy = QKeySequence::keyBindings(QKeySequence::Copy);
    for (QAction* action : viewer_->actions()) {
        // Compares with each key the platform binds to Copy, as there may be more than Ctrl+C. The
        // dock does not take ownership of the action, and Qt removes it from the dock when it is
        // destroyed.
        if (!copy.contains(action->shortcut()))
            factsDock_->addAction(action);
    }
}

void HostWindow::offerViewerActions()
{
    // The list does not record which menu an action went to, so both are asked; removing one a
    // menu does not hold does nothing. Actions destroyed meanwhile read as null and are skipped.
    for (const QPointer<QAction>& action : std::as_const(viewerMenuActions_)) {
        if (action) {
            viewMenu_->removeAction(action);
            fileMenu_->removeAction(action);
        }
    }
    viewerMenuActions_.clear();
    // Has to be read after the removal above, or the anchor could be one of the last viewer's
    // actions. Inserting each action before this same one keeps their order: A, then B, gives A,
    // B, first.
    QAction* first = viewMenu_->actions().value(0);
    bool inView = false;
    for (QAction* action : viewer_->actions()) {
        const QString menu = action->property(vantor::kMenuProperty).toString();
        if (menu == QLatin1String(vantor::kFileMenu)) {
            fileMenu_->insertAction(quitSeparator_, action);
            viewerMenuActions_.append(action);
        } else if (menu == QLatin1String(vantor::kViewMenu)) {
            viewMenu_->insertAction(first, action);
            viewerMenuActions_.append(action);
            inView = true;
        }
    }
    if (inView)
        viewerMenuActions_.append(viewMenu_->insertSeparator(first));
}

// Updates the host's record for the commands it knows. A viewer may report its load state many
// times for one file: Loaded, Failed, Loaded leaves tablesShown at 2, failures at 1 and the state
// at Loaded.
void HostWindow::onCommand(view_command_type command, const QVariant& data)
{
    switch (static_cast<vantor::HostCommand>(command)) {
    case vantor::HostCommand::LoadState:
        load_.loadState = data.toInt();
        if (load_.loadState == vantor::code(vantor::LoadState::Loaded)) {
            ++load_.tablesShown;
            // Only the first Loaded after openFile is timed; later ones find a value of 0 or more.
            if (load_.firstPageMs < 0)
                load_.firstPageMs = load_.clock.elapsed();
            loadStatus_->setText(tr("Loaded %1").arg(QFileInfo(options_.path()).fileName()));
        } else {
            // Any state other than Loaded is counted here.
            ++load_.failures;
            loadStatus_->setText(tr("Load failed: %1").arg(QFileInfo(options_.path()).fileName()));
        }
        break;
    case vantor::HostCommand::FileFacts:
        showFacts(data);
        break;
    case vantor::HostCommand::OpenInViewer:
        if (data.toString() == QLatin1String("Text")) {
            ++load_.textViewRequests;
            openTextViewer();
        }
        break;
    default:
        break;
    }
    // Emitted last, and for unknown commands too, so a listener that calls loadState() or facts()
    // already sees the new values.
    emit commandReceived(command, data);
}

void HostWindow::showFacts(const QVariant& data)
{
    // Data of another type converts to an empty list, which empties the table. Otherwise the new
    // rows replace the old ones, and the table owns the items it is given.
    facts_ = data.value<Facts>();
    factsTable_->setRowCount(static_cast<int>(facts_.size()));
    for (int i = 0; i < facts_.size(); ++i) {
        factsTable_->setItem(i, 0, new QTableWidgetItem(facts_[i].first));
        factsTable_->setItem(i, 1, new QTableWidgetItem(facts_[i].second));
    }
    factsTable_->resizeColumnToContents(0);
}

void HostWindow::openTextViewer()
{
    // Headless runs only count the request; a window would never be seen.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    auto* text = new TextViewerWindow(options_.path(), this);
    text->show();
}

void HostWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Without this acceptance Qt delivers no drop. Only the first URL counts, here and in
    // dropEvent, so dropping several files opens one.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void HostWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    openFile(urls.first().toLocalFile());
}
