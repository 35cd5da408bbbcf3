/*
 * Stacks the sections of a column profile: counts, common values, statistics and histogram. The
 * constructor builds them all once; setProfile then refills every section and hides those with
 * nothing to show, so the same widgets serve one profile after another. setColours passes the
 * palette and scale to the children and sets the spacing, independently of the profile.
 * Activations in the value bars and the histogram are forwarded as this widget's own signals.
 */
#include "ui/ProfileBody.h"

#include "ui/ProfileFactList.h"
#include "ui/ProfileFormat.h"
#include "ui/ProfileHistogram.h"
#include "ui/ProfileValueBars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace bso::ui {

namespace {

using core::ProfileKind;

// Pixels at scale 1, multiplied in setColours.
constexpr int kSectionGap = 10;
constexpr int kHeadingGap = 2;
// Between the right-aligned numbers and the scroll bar beside them.
constexpr int kScrollBarGap = 6;

QString spreadHeadingText(ProfileKind kind)
{
    switch (kind) {
    case ProfileKind::Number:
        return ProfileBody::tr("Numbers");
    case ProfileKind::Date:
        return ProfileBody::tr("Dates");
    case ProfileKind::Text:
        // Text shares the return after the switch, which also gives the function a result for a
        // value outside the enum.
        break;
    }
    return ProfileBody::tr("Text");
}

} // namespace

ProfileBody::ProfileBody(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    counts = new ProfileFactList(this);
    counts->setObjectName(QStringLiteral("profileCounts"));
    layout->addWidget(counts);

    valuesHeading = makeHeading(QStringLiteral("profileValuesHeading"));
    valuesHeading->setText(tr("Most common values"));
    layout->addWidget(valuesHeading);
    values = new ProfileValueBars(this);
    values->setObjectName(QStringLiteral("profileValues"));
    layout->addWidget(values);

    // Left without text here, since its wording depends on the column's kind and is set in
    // setProfile.
    spreadHeading = makeHeading(QStringLiteral("profileSpreadHeading"));
    layout->addWidget(spreadHeading);
    spread = new ProfileFactList(this);
    spread->setObjectName(QStringLiteral("profileSpread"));
    layout->addWidget(spread);

    auto* histogramTop = new QHBoxLayout;
    histogramHeading = makeHeading(QStringLiteral("profileHistogramHeading"));
    histogramHeading->setText(tr("Histogram"));
    unreadable = makeHeading(QStringLiteral("profileUnreadable"));
    // The stretch gives the heading the spare width and pushes the count of unreadable cells to
    // the right edge.
    histogramTop->addWidget(histogramHeading, 1);
    histogramTop->addWidget(unreadable);
    layout->addLayout(histogramTop);
    histogram = new ProfileHistogram(this);
    histogram->setObjectName(QStringLiteral("profileHistogram"));
    layout->addWidget(histogram);
    // Takes up the spare height, so the sections stay together at the top when some are hidden.
    layout->addStretch(1);

    connect(values, &ProfileValueBars::valueActivated, this, &ProfileBody::valueActivated);
    connect(histogram, &ProfileHistogram::binActivated, this, &ProfileBody::rangeActivated);
}

// The label belongs to this widget, but the caller must add it to a layout. The object name is
// what the selectors in setColours match, so a renamed heading loses its colour.
QLabel* ProfileBody::makeHeading(const QString& objectName)
{
    auto* heading = new QLabel(this);
    heading->setObjectName(objectName);
    // A label with a style sheet's padding has a frame, and indents its
    // text by half an x unless told not to.
    heading->setIndent(0);
    return heading;
}

// May be called again with a fuller profile of the same column: each call sets every text and
// visibility anew, so nothing is left over from the last one.
void ProfileBody::setProfile(const core::ColumnProfile& profile)
{
    counts->setFacts(countFacts(profile));

    const bool hasValues = !profile.top.empty();
    values->setValues(profile.top, profile.other, profile.rows);
    valuesHeading->setVisible(hasValues);
    values->setVisible(hasValues);

    const bool hasHistogram = !profile.histogram.empty();
    // Text columns never show this count. For a number column with 3 such cells, an empty
    // histogram puts the 3 among the statistics; once there are bins it moves beside the histogram
    // heading, so it is never shown twice.
    const bool hasUnreadable = profile.kind != ProfileKind::Text && profile.notNumbers > 0;
    const QString unreadableCount = formatCount(profile.notNumbers);

    // The count of the cells that are no number stands beside the
    // histogram, and among the statistics while there is none (a running
    // profile, or a column without a number).
    QList<ProfileFact> facts = spreadFacts(profile);
    // Must come before the visibility tests below: this fact alone can make the list non-empty and
    // so bring up the section.
    if (hasUnreadable && !hasHistogram)
        facts.append({unreadableLabel(profile.kind), unreadableCount, QString()});
    spreadHeading->setText(spreadHeadingText(profile.kind));
    spread->setFacts(facts);
    spreadHeading->setVisible(!facts.isEmpty());
    spread->setVisible(!facts.isEmpty());

    histogram->setBins(profile.histogram, profile.kind);
    unreadable->setText(tr("%1: %2").arg(unreadableLabel(profile.kind), unreadableCount));
    histogramHeading->setVisible(hasHistogram);
    // Needs both flags, because without a histogram the count already stands in the statistics.
    unreadable->setVisible(hasHistogram && hasUnreadable);
    histogram->setVisible(hasHistogram);
}

// At scale 1.5 the gaps of 10, 2 and 6 become 15, 3 and 9. The heading gap is padding inside the
// label, so it disappears with a hidden heading.
void ProfileBody::setColours(const ProfilePalette& palette, double scale)
{
    const auto px = [scale](int v) { return qRound(v * scale); };
    counts->setColours(palette, scale);
    values->setColours(palette, scale);
    spread->setColours(palette, scale);
    histogram->setColours(palette, scale);
    layout()->setSpacing(px(kHeadingGap));
    // Replaces the constructor's zero margins; the right one is there only after the first call.
    layout()->setContentsMargins(0, 0, px(kScrollBarGap), 0);
    // A section's heading stands apart from what is above it.
    setStyleSheet(QStringLiteral("QLabel#profileValuesHeading, QLabel#profileSpreadHeading, "
                                 "QLabel#profileHistogramHeading { color: %1; font-weight: 600; }"
                                 "QLabel#profileUnreadable { color: %2; }"
                                 "QLabel { margin: 0px; padding: %3px 0px 0px 0px; }")
                      .arg(palette.text.name(), palette.secondary.name())
                      .arg(px(kSectionGap)));
}

} // namespace bso::ui
