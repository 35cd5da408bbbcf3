// brisolo-preview: a small file-preview application that hosts the viewer
// plugin the way the preview host does.
#include "host/HostWindow.h"
#include "host/PluginCheck.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>

namespace {

void fail(const QString& reason)
{
    QTextStream(stderr) << "brisolo-preview: " << reason << Qt::endl;
}

// QGuiApplication takes "-plugin"/"--plugin" for its own input plugins, so our
// option is pulled out of argv before the application object sees it.
bool takePluginOption(int& argc, char** argv, QString& path)
{
    bool found = false;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--plugin") && i + 1 < argc) {
            path = QString::fromLocal8Bit(argv[++i]);
            found = true;
        } else if (arg.startsWith(QLatin1String("--plugin="))) {
            path = arg.mid(9);
            found = true;
        } else {
            argv[out++] = argv[i];
        }
    }
    argv[out] = nullptr;
    argc = out;
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display (a server, a CI run) the preview runs offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QString pluginOverride;
    const bool pluginGiven = takePluginOption(argc, argv, pluginOverride);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brisolo-preview"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Preview CSV, TSV and SQLite files."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption pluginOption(QStringLiteral("plugin"),
                                    QStringLiteral("The viewer plugin file to load (default: libbrisolo.so "
                                                   "next to this program)."),
                                    QStringLiteral("PATH"));
    parser.addOption(pluginOption); // listed in --help; taken out of argv above
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to preview."));
    parser.process(app);

    const QString pluginPath = pluginGiven ? pluginOverride : defaultPluginPath();
    LoadedPlugin plugin;
    QString error;
    if (!loadViewerPlugin(pluginPath, plugin, error)) {
        fail(error);
        return 1;
    }

    HostWindow window(plugin.viewers);
    window.setWindowTitle(QStringLiteral("Brisolo Preview"));
    const QStringList files = parser.positionalArguments();
    window.openFile(files.isEmpty() ? QString() : files.first());
    window.show();
    return app.exec();
}
