#include "host/HostWindow.h"

#include "plugin/ViewerPluginInterface.h"

#include <QBoxLayout>
#include <QFileInfo>

HostWindow::HostWindow(ViewerPluginInterface* plugin, QWidget* parent)
    : QWidget(parent)
    , plugin_(plugin)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolLayout_ = new QHBoxLayout;
    loadStatus_ = new QLabel(this);
    toolLayout_->addWidget(loadStatus_, 1);
    outer->addLayout(toolLayout_);
    mainLayout_ = new QVBoxLayout;
    outer->addLayout(mainLayout_, 1);
}

void HostWindow::openFile(const QString& path)
{
    // A host deletes the old viewer and creates a new one for every file.
    if (viewer_) {
        QWidget* old = viewer_.data(); // ViewerBase's destructor is protected
        delete old;
    }
    loadState_ = 0;
    loadStatus_->setText(tr("Loading %1").arg(QFileInfo(path).fileName()));

    options_ = ViewOptions();
    options_.setPath(path);
    options_.setTheme(theme_);
    options_.setDpr(dpr_);
    options_.setProperty(QStringLiteral("size_min_viewer"), QSize(320, 200));
    options_.setProperty(QStringLiteral("size_max_viewer"), QSize(16384, 16384));

    viewer_ = plugin_->createViewer(this);
    if (!viewer_) {
        loadStatus_->setText(tr("The plugin created no viewer"));
        loadState_ = 2;
        return;
    }
    connect(viewer_.data(), SIGNAL(sigCommand(view_command_type, QVariant)), this,
            SLOT(onCommand(view_command_type, QVariant)));
    mainLayout_->addWidget(viewer_, 1);
    viewer_->setOptions(&options_);
    resize(viewer_->getContentSize());
    viewer_->markLoadStart();
    viewer_->loadImpl(mainLayout_, toolLayout_);
    viewer_->show();
}

void HostWindow::onCommand(view_command_type command, const QVariant& data)
{
    if (command == 0) {
        loadState_ = data.toInt();
        loadStatus_->setText(loadState_ == 1 ? tr("Loaded") : tr("Load failed"));
    }
    emit commandReceived(command, data);
}
