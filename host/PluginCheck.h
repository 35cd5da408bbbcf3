// Loads a viewer plugin file the way the host does and refuses one whose
// interface id or metadata is not the viewer plugin's.
#pragma once

#include <QJsonObject>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <memory>

class ViewerPluginInterface;

struct LoadedPlugin {
    std::unique_ptr<QPluginLoader> loader;
    ViewerPluginInterface* viewers = nullptr; // the root object, cast
    QJsonObject metaData;                     // the plugin's own metadata object
};

// The default plugin file: libbrisolo.so in the host's own folder.
QString defaultPluginPath();

// Checks the metadata Qt read from the file without loading it; returns an
// empty string when it is ours, else why not.
QString checkPluginMetaData(const QJsonObject& loaderMetaData);

// The file extensions the plugin's metadata says it reads ("formats"), in
// lower case.
QStringList pluginExtensions(const QJsonObject& metaData);

// Loads, checks and casts; on failure returns false and sets `error`.
bool loadViewerPlugin(const QString& path, LoadedPlugin& plugin, QString& error);
