/*
 * Gives the host a new Brisolo for each createViewer call.
 */
#include "plugin/BSOPlugin.h"

#include "plugin/Brisolo.h"

BSOPlugin::BSOPlugin()
    : QObject(nullptr)
{
}

ViewerBase* BSOPlugin::createViewer(QWidget* parent) { return new Brisolo(parent); }
