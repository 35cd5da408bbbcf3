// A headless run of brisolo-preview, for the tests of its dump.
#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace hosttest {

// The test programs are built next to the plugin and the preview.
inline QString binDir() { return QCoreApplication::applicationDirPath(); }

struct DumpRun {
    int exitCode = -1;
    QJsonObject json;
    QString stderrText;
};

inline DumpRun dump(const QStringList& args)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", QStringList{"--dump"} + args);
    process.waitForFinished(60000);
    return {process.exitCode(), QJsonDocument::fromJson(process.readAllStandardOutput()).object(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace hosttest
