// The preview window: it plays the host of a viewer plugin. It holds the
// host's two layouts (the main one and a tool row), creates a viewer for each
// file, hands it its options and receives its commands.
#pragma once

#include "plugin/ViewOptions.h"
#include "plugin/ViewerBase.h"

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class ViewerPluginInterface;

class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(ViewerPluginInterface* plugin, QWidget* parent = nullptr);

    // Deletes the current viewer, if any, and creates one for `path`.
    void openFile(const QString& path);
    void setThemeCode(int theme) { theme_ = theme; }
    void setRatio(double dpr) { dpr_ = dpr; }

    ViewerBase* viewer() const { return viewer_; }
    int lastLoadState() const { return loadState_; }

signals:
    // Every command the viewer sent, as received.
    void commandReceived(int command, const QVariant& data);

private slots:
    void onCommand(view_command_type command, const QVariant& data);

private:
    ViewerPluginInterface* plugin_;
    QVBoxLayout* mainLayout_ = nullptr;
    QHBoxLayout* toolLayout_ = nullptr;
    QLabel* loadStatus_ = nullptr;
    QPointer<ViewerBase> viewer_;
    ViewOptions options_;
    int theme_ = 2;
    double dpr_ = 1.0;
    int loadState_ = 0; // 0 none yet, 1 shown, 2 failed
};
