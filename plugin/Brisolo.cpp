#include "plugin/Brisolo.h"

#include "plugin/ViewOptions.h"

#include <QDebug>

Brisolo::Brisolo(QWidget* parent)
    : ViewerBase(parent)
{
    qDebug() << "[Brisolo]" << this;
}

Brisolo::~Brisolo() = default;

QString Brisolo::name() const { return QStringLiteral("Brisolo"); }

QSize Brisolo::getContentSize() const
{
    double ratio = 1.0;
    if (options() && options()->dpr() > 0)
        ratio = options()->dpr();
    else if (dpr > 0)
        ratio = dpr;
    return QSize(qRound(960 * ratio), qRound(600 * ratio));
}

void Brisolo::loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout)
{
    (void)layout;
    (void)toolLayout;
}
