// What the profile pane scrolls: the counts, the most common values, the
// kind's statistics and the histogram, each section shown only when the
// profile holds it. The pane above it owns the heading and the progress.
#pragma once

#include "core/ColumnProfile.h"
#include "ui/ProfilePalette.h"

#include <QWidget>

class QLabel;

namespace bso::ui {

class ProfileFactList;
class ProfileHistogram;
class ProfileValueBars;

class ProfileBody : public QWidget {
    Q_OBJECT
public:
    explicit ProfileBody(QWidget* parent = nullptr);

    void setProfile(const core::ColumnProfile& profile);
    void setColours(const ProfilePalette& palette, double scale);

signals:
    void valueActivated(const QString& text);
    void rangeActivated(const bso::core::HistogramBin& bin);

private:
    QLabel* makeHeading(const QString& objectName);

    ProfileFactList* counts = nullptr;
    QLabel* valuesHeading = nullptr;
    ProfileValueBars* values = nullptr;
    QLabel* spreadHeading = nullptr;
    ProfileFactList* spread = nullptr;
    QLabel* histogramHeading = nullptr;
    // "Not numbers: N" beside the histogram's heading.
    QLabel* unreadable = nullptr;
    ProfileHistogram* histogram = nullptr;
};

} // namespace bso::ui
