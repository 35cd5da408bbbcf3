// brisolo-preview as a host: it refuses what is not a viewer plugin and
// creates a viewer through ours.
#include "host/PluginCheck.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The test programs are built next to the plugin and the preview.
QString binDir() { return QCoreApplication::applicationDirPath(); }

QJsonObject goodMeta()
{
    QJsonObject meta{{"name", "Brisolo"}, {"roles", QJsonArray{"viewer"}}, {"formats", QJsonArray{"csv"}}};
    return QJsonObject{{"IID", "vantor.plugin.interface.preview/3"}, {"className", "BSOPlugin"}, {"MetaData", meta}};
}

TEST(PluginCheck, RefusesMetadataThatIsNotAViewerPlugin)
{
    EXPECT_EQ(checkPluginMetaData(goodMeta()), QString());

    struct Case {
        const char* what;
        QJsonObject meta;
        const char* reason;
    };
    QJsonObject wrongIid = goodMeta();
    wrongIid["IID"] = "vantor.plugin.interface.preview/2";
    QJsonObject noRole = goodMeta();
    QJsonObject inner = noRole["MetaData"].toObject();
    inner["roles"] = QJsonArray{"editor"};
    noRole["MetaData"] = inner;
    QJsonObject noFormats = goodMeta();
    inner = noFormats["MetaData"].toObject();
    inner.remove("formats");
    noFormats["MetaData"] = inner;
    const Case cases[] = {
        {"empty", QJsonObject(), "not a Qt plugin"},
        {"older interface", wrongIid, "interface id"},
        {"no viewer role", noRole, "role"},
        {"no formats", noFormats, "formats"},
    };
    for (const auto& c : cases) {
        const QString why = checkPluginMetaData(c.meta);
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.what << ": " << qPrintable(why);
    }
}

struct PreviewRun {
    int exitCode = -1;
    QString stderrText;
};

PreviewRun runPreview(const QStringList& args)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(PreviewHost, RefusesALibraryThatIsNotOurPlugin)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("fake.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    const QString cases[] = {
        binDir() + "/core_tests",   // an ELF file, but no Qt plugin
        text.fileName(),            // not a library at all
        dir.filePath("missing.so"), // nothing there
    };
    for (const QString& plugin : cases) {
        const PreviewRun run = runPreview({"--plugin", plugin});
        EXPECT_EQ(run.exitCode, 1) << qPrintable(plugin);
        EXPECT_TRUE(run.stderrText.contains("brisolo-preview: ")) << qPrintable(run.stderrText);
        EXPECT_TRUE(run.stderrText.contains(plugin)) << qPrintable(run.stderrText);
    }
}

TEST(PreviewHost, CreatesAViewerThroughOurPlugin)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", {"--plugin", binDir() + "/libbrisolo.so"});
    QString err;
    for (int i = 0; i < 300 && !err.contains("[Brisolo]"); ++i) {
        process.waitForReadyRead(100);
        err += QString::fromLocal8Bit(process.readAllStandardError());
        if (process.state() == QProcess::NotRunning)
            break;
    }
    EXPECT_TRUE(err.contains("[Brisolo] Brisolo(")) << qPrintable(err);
    process.kill();
    process.waitForFinished(5000);
}

TEST(PreviewHost, VersionAndHelp)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", {"--version"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("1.1.0"));
    process.start(binDir() + "/brisolo-preview", {"--help"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_TRUE(process.readAllStandardOutput().contains("--plugin"));
}

} // namespace
