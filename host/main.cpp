// brisolo-preview: a small file-preview application that hosts the viewer
// plugin the way the preview host does, in a window or headless (--dump).
#include "host/DumpAction.h"
#include "host/DumpRunner.h"
#include "host/HostWindow.h"
#include "host/PluginCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>

namespace {

void fail(const QString& reason)
{
    QTextStream(stderr) << "brisolo-preview: " << reason << Qt::endl;
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

QString bundledSample()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("samples/orders.csv"));
}

} // namespace

int main(int argc, char** argv)
{
    // Our options are read before QApplication exists: it would take
    // "--plugin" for one of its own input plugins.
    PreviewArguments args;
    QString usageError;
    const bool parsed = parsePreviewArguments(rawArguments(argc, argv), args, usageError);
    if (parsed && args.help) {
        QTextStream(stdout) << previewUsage();
        return 0;
    }
    if (parsed && args.version) {
        QTextStream(stdout) << "brisolo-preview 1.1.0" << Qt::endl;
        return 0;
    }
    if (!parsed) {
        fail(usageError + QStringLiteral(" (see --help)"));
        return 2;
    }
    // Headless runs, and runs without a display, draw offscreen.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && (args.dump || noDisplay))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The viewer's diagnostic lines go to Qt's debug log, which a terminal
    // shows only when asked to.
    if (!args.verbose && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("brisolo-preview"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.0"));

    const QString pluginPath = args.plugin.isEmpty() ? defaultPluginPath() : args.plugin;
    LoadedPlugin plugin;
    QString error;
    if (!loadViewerPlugin(pluginPath, plugin, error)) {
        fail(error);
        return 1;
    }
    const QString file = args.file.isEmpty() ? bundledSample() : QFileInfo(args.file).absoluteFilePath();

    HostWindow window(plugin.viewers);
    window.setPluginExtensions(pluginExtensions(plugin.metaData));
    window.setThemeCode(args.theme);
    window.setRatio(args.dpr);
    // A headless run has no screen to fit: it draws at the first size.
    if (!args.dump)
        window.fitToScreen();
    window.show();
    window.openFile(file, args.readingOptions);
    if (args.dump) {
        DumpRunner runner(window, args);
        return runner.run();
    }
    return app.exec();
}
