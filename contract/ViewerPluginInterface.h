// The interface through which the host asks a viewer plugin for viewers.
#pragma once

#include <QtPlugin>

class QWidget;
class ViewerBase;

#define ViewerPluginInterface_iid "vantor.plugin.interface.preview/3"

class ViewerPluginInterface {
public:
    virtual ~ViewerPluginInterface() = default;
    // A new viewer, child widget of `parent`; it ends through Qt's ownership.
    virtual ViewerBase* createViewer(QWidget* parent) = 0;
};

Q_DECLARE_INTERFACE(ViewerPluginInterface, ViewerPluginInterface_iid)
