#include "contract/ViewerBase.h"

#include "contract/HostProtocol.h"

#include <QDebug>
#include <QVBoxLayout>

ViewerBasePrivate::ViewerBasePrivate()
    : layout(new QVBoxLayout)
{
}

ViewerBasePrivate::~ViewerBasePrivate() { delete layout; }

ViewerBase::ViewerBase(QWidget* parent)
    : QWidget(parent)
    , d(new ViewerBasePrivate)
{
    d->layout->setSpacing(0);
    d->layout->setContentsMargins(0, 0, 0, 0);
    setLayout(d->layout);
    connect(this, &ViewerBase::sigCommand, this, &ViewerBase::onSigCommand);
}

ViewerBase::~ViewerBase()
{
    // The layout belongs to the private record. Deleting it detaches it from
    // this widget, so QWidget's destructor does not delete it again.
    delete d;
}

void ViewerBase::onSigCommand(view_command_type command, const QVariant& data)
{
    if (command != vantor::code(vantor::HostCommand::LoadState)
        || data.toInt() != vantor::code(vantor::LoadState::Loaded))
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - d->startTime);
    qDebug() << "[wnd] [timer] elapsed:" << this << elapsed.count() << "ms";
}
