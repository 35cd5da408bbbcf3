// The plugin's root object: the host casts it to ViewerPluginInterface and
// asks it for viewers.
#pragma once

#include "contract/ViewerPluginInterface.h"

#include <QObject>

class BSOPlugin : public QObject, public ViewerPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ViewerPluginInterface_iid FILE "brisolo.json")
    Q_INTERFACES(ViewerPluginInterface)
public:
    BSOPlugin();
    ViewerBase* createViewer(QWidget* parent) override;
};
