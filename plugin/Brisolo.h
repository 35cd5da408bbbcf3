// The viewer widget the plugin hands to the host.
#pragma once

#include "plugin/ViewerBase.h"

class Brisolo : public ViewerBase {
    Q_OBJECT
public:
    explicit Brisolo(QWidget* parent = nullptr);
    ~Brisolo() override;

    QString name() const override;
    QSize getContentSize() const override;
    void loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout) override;

private:
    double dpr = 1.0;
};
