// The preview window: it plays the host of a viewer plugin. It holds the
// host's two layouts (the main one and a tool row), creates a new viewer for
// every file, hands it its options, and shows what the viewer reports: the
// fact rows in a side panel and the load state in its own status line.
#pragma once

#include "contract/ViewOptions.h"
#include "contract/ViewerBase.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>

class QAction;
class QMenu;
class QActionGroup;
class QDockWidget;
class QHBoxLayout;
class QLabel;
class QTableWidget;
class QVBoxLayout;
class ShortcutsDialog;
class ViewerPluginInterface;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    using Facts = QList<std::pair<QString, QString>>;

    // The view option that names the format a file is read as: one of its
    // extensions, or "content" to recognise the file by its first bytes.
    static constexpr const char* kFormatOption = "file_format";

    explicit HostWindow(ViewerPluginInterface* plugin, QWidget* parent = nullptr);

    // The extensions the plugin's metadata routes to it (lower case); a file
    // of any other extension, or none, is handed over to be recognised by
    // its content unless its format is named. Until they are set every
    // file goes by its extension.
    void setPluginExtensions(const QStringList& extensions) { pluginExtensions_ = extensions; }
    // Gives the window its first size within the screen's available area.
    void fitToScreen();

    // Deletes the current viewer, if any, and creates one for `path`;
    // `properties` go to its view options beside the host's own.
    void openFile(const QString& path, const QVariantMap& properties = {});
    // 0 light, 1 dark, 2 follow the system; passed to the viewer as is.
    void setThemeCode(int theme);
    void setRatio(double dpr) { dpr_ = dpr; }

    ViewerBase* viewer() const { return viewer_; }
    // The viewer places its widgets into the host's layouts, so they live in
    // this area rather than under the viewer widget.
    QWidget* viewerArea() const { return centralWidget(); }
    QString currentFile() const { return options_.path(); }
    // 0 nothing yet, 1 a table is on screen, 2 the load or a page failed.
    int loadState() const { return load_.loadState; }
    int tablesShown() const { return load_.tablesShown; }
    int failures() const { return load_.failures; }
    qint64 firstPageMs() const { return load_.firstPageMs; }
    const Facts& facts() const { return facts_; }
    int textViewRequests() const { return load_.textViewRequests; }
    // The facts panel is on screen (not hidden by the user nor collapsed).
    bool factsShown() const;

signals:
    void commandReceived(int command, const QVariant& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void onCommand(view_command_type command, const QVariant& data);

private:
    void buildMenus();
    void applyHostPalette();
    void showFacts(const QVariant& data);
    // The viewer's keyboard actions work from the facts panel too.
    void shareViewerKeys();
    // Puts the viewer's actions meant for the View menu there, in place of
    // the last viewer's.
    void offerViewerActions();
    void openTextViewer();
    // Help > Keyboard shortcuts: the viewer's actions with their keys now.
    void showShortcuts();

    ViewerPluginInterface* plugin_;
    QStringList pluginExtensions_;
    QVBoxLayout* mainLayout_ = nullptr;
    QHBoxLayout* toolLayout_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLabel* loadStatus_ = nullptr;
    QTableWidget* factsTable_ = nullptr;
    QDockWidget* factsDock_ = nullptr;
    ShortcutsDialog* shortcutsDialog_ = nullptr;
    QActionGroup* themeGroup_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    // The File menu, and the separator before Quit that the viewer's File
    // actions go before.
    QMenu* fileMenu_ = nullptr;
    QAction* quitSeparator_ = nullptr;
    QList<QPointer<QAction>> viewerMenuActions_;
    QPointer<ViewerBase> viewer_;
    ViewOptions options_;
    int theme_ = 2;
    double dpr_ = 1.0;
    // What the viewer told of the file opened last.
    struct LoadRecord {
        int loadState = 0;
        int tablesShown = 0;
        int failures = 0;
        int textViewRequests = 0;
        qint64 firstPageMs = -1;
        QElapsedTimer clock;
    };
    LoadRecord load_;
    Facts facts_;
};
