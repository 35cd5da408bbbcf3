// The host's base class of every viewer widget. The host creates a viewer
// through the plugin, hands it its options, notes the load start time and
// calls loadImpl; the viewer answers through sigCommand.
#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <chrono>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class ViewOptions;

// Commands a viewer sends to the host (see sigCommand).
typedef int view_command_type;

struct ViewerBasePrivate {
    ViewOptions* options = nullptr; // not owned; set by the host before loadImpl
    std::chrono::steady_clock::time_point startTime{};
    QVBoxLayout* layout = nullptr;  // owned

    ViewerBasePrivate();
    ~ViewerBasePrivate();
    ViewerBasePrivate(const ViewerBasePrivate&) = delete;
    ViewerBasePrivate& operator=(const ViewerBasePrivate&) = delete;
};

class ViewerBase : public QWidget {
    Q_OBJECT
public:
    explicit ViewerBase(QWidget* parent = nullptr);

    virtual QString name() const = 0;
    virtual QSize getContentSize() const = 0;
    virtual void loadFileInfo() {}
    virtual void onCopyTriggered() {}
    virtual void updateDPR(double dpr) { (void)dpr; }
    virtual void updateTheme(int theme) { (void)theme; }
    virtual void loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout) = 0;

    // Host side: what to show and when the load started. Inline so that a
    // host built apart from the plugin calls them without linking to it.
    void setOptions(ViewOptions* options) { d->options = options; }
    void markLoadStart() { d->startTime = std::chrono::steady_clock::now(); }

signals:
    void sigCommand(view_command_type command, const QVariant& data = QVariant());

protected:
    ~ViewerBase() override;
    const ViewOptions* options() const { return d->options; }
    std::chrono::steady_clock::time_point startTime() const { return d->startTime; }

private slots:
    void onSigCommand(view_command_type command, const QVariant& data);

private:
    ViewerBasePrivate* d;
};
