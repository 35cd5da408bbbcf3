// How a column profile (core/ColumnProfile.h) reads to people, shared by the
// profile pane and its Markdown copy so that both say the same: counts with
// the default locale's digit grouping, numbers to six significant digits
// (their exact value beside, for a tooltip), shares of the rows in percent,
// and the labels of the facts and of the histogram's bins.
#pragma once

#include "core/ColumnProfile.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace bso::ui {

// One line of facts: "Mean", "12.3457" and the exact "12.345678901".
// `exact` is empty when `value` is exact already. A value of the column
// (a text's first or last) is as the file holds it, line breaks and all.
struct ProfileFact {
    QString label;
    QString value;
    QString exact;
};

// The most significant digits a number shows.
inline constexpr int kProfileDigits = 6;

QString formatCount(uint64_t count);
// Up to kProfileDigits significant digits, grouped; the exponent form for
// very large and very small magnitudes.
QString formatNumber(double value);
// The shortest text that reads back as the same double.
QString exactNumber(double value);
// `part` of `whole` in percent, one decimal ("43.2%", "<0.1%" for a part too
// small to show, "0%" for none).
QString formatShare(uint64_t part, uint64_t whole);
// The start of a text for a tooltip: a value may be a page long.
QString tooltipExcerpt(const QString& text);

// "price · whole file" or "price · filtered view".
QString profileTitle(const QString& column, bool filteredView);
// How far a running profile got ("Profiling… 43%"), and where a stopped
// one ended ("Partial: stopped at 43%").
QString runningText(const core::ColumnProfile& profile);
QString partialText(const core::ColumnProfile& profile);

// Rows, Empty, NULL (when there are any) and Distinct.
QList<ProfileFact> countFacts(const core::ColumnProfile& profile);
// By kind: a number's range, moments and quartiles; a text's lengths and
// its first and last value; a date column's first and last date. Only the
// facts the profile holds.
QList<ProfileFact> spreadFacts(const core::ColumnProfile& profile);
// "Not numbers" or "Not dates": the label of the cells that read as neither.
QString unreadableLabel(core::ProfileKind kind);

// A date bin's label: "Mar 2024" for a month, "2024" for a year, its first
// day for any other span.
QString dateBinLabel(const core::HistogramBin& bin);
// A bin's range as people read it: "10 to 20", or a date bin's label.
QString binRangeText(const core::HistogramBin& bin, core::ProfileKind kind);

} // namespace bso::ui
