/*
 * Decides whether a file is a usable viewer plugin and loads it. The checks run from cheap to
 * costly: the file exists, its metadata fits, its library loads, and its root object casts to the
 * interface. The first failure ends the sequence with a message.
 */
#include "host/PluginCheck.h"

#include "contract/ViewerPluginInterface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>

namespace {

const char* const kInterfaceId = ViewerPluginInterface_iid;

bool arrayHolds(const QJsonValue& value, const QString& text)
{
    // A missing or non-array value converts to an empty array, so the answer is false. The
    // comparison is case-sensitive.
    const QJsonArray array = value.toArray();
    for (const QJsonValue& entry : array) {
        if (entry.toString() == text)
            return true;
    }
    return false;
}

} // namespace

QString defaultPluginPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libbrisolo.so");
}

QString checkPluginMetaData(const QJsonObject& loaderMetaData)
{
    // Tests run from the outside in, and the first mismatch supplies the reason.
    if (loaderMetaData.isEmpty())
        return QStringLiteral("it is not a Qt plugin (no plugin metadata)");
    const QString iid = loaderMetaData.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(kInterfaceId))
        return QStringLiteral("its interface id is \"%1\", expected \"%2\"").arg(iid, QLatin1String(kInterfaceId));
    const QJsonObject meta = loaderMetaData.value(QStringLiteral("MetaData")).toObject();
    if (meta.value(QStringLiteral("name")).toString().isEmpty())
        return QStringLiteral("its metadata has no name");
    if (!arrayHolds(meta.value(QStringLiteral("roles")), QStringLiteral("viewer")))
        return QStringLiteral("its metadata does not declare the role \"viewer\"");
    if (meta.value(QStringLiteral("formats")).toArray().isEmpty())
        return QStringLiteral("its metadata declares no formats");
    return QString();
}

QStringList pluginExtensions(const QJsonObject& metaData)
{
    QStringList extensions;
    // Expects the inner "MetaData" object, as stored in LoadedPlugin; the loader's outer object
    // keeps its formats one level deeper. ["CSV", "tsv"] gives csv, tsv.
    for (const QJsonValue& format : metaData.value(QStringLiteral("formats")).toArray())
        extensions << format.toString().toLower();
    return extensions;
}

bool loadViewerPlugin(const QString& path, LoadedPlugin& plugin, QString& error)
{
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("plugin file not found: %1").arg(path);
        return false;
    }
    // A relative name would be looked up in Qt's library paths, not here.
    auto loader = std::make_unique<QPluginLoader>(QFileInfo(path).absoluteFilePath());
    const QJsonObject loaderMeta = loader->metaData();
    const QString why = checkPluginMetaData(loaderMeta);
    if (!why.isEmpty()) {
        error = QStringLiteral("%1 is not a viewer plugin: %2").arg(path, why);
        return false;
    }
    // instance() loads the library and creates the root object, so the metadata is checked before
    // any plugin code runs.
    QObject* root = loader->instance();
    if (!root) {
        error = QStringLiteral("cannot load %1: %2").arg(path, loader->errorString());
        return false;
    }
    auto* viewers = qobject_cast<ViewerPluginInterface*>(root);
    if (!viewers) {
        error = QStringLiteral("%1 is not a viewer plugin: its root object does not implement %2")
                    .arg(path, QLatin1String(kInterfaceId));
        return false;
    }
    // The result is filled in only after every check has passed; on failure the caller's plugin is
    // unchanged.
    plugin.loader = std::move(loader);
    plugin.viewers = viewers;
    plugin.metaData = loaderMeta.value(QStringLiteral("MetaData")).toObject();
    return true;
}
