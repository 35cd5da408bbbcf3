/*
 * Turns the raw fields of a profile into labelled texts. countFacts and spreadFacts build the
 * lists of facts, and the add helpers drop a statistic that has no value, so callers need no
 * checks of their own. Numbers meant for reading follow the default locale, while exactNumber does
 * not. Bins of dates are read from their texts and other bins from their numeric bounds, so the
 * kind passed in must be the one the bins were made for. Nothing here keeps state.
 */
#include "ui/ProfileFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace bso::ui {

namespace {

using core::ProfileKind;

// Magnitudes (powers of ten) from which a number is written with an
// exponent: beyond them the fixed form is all zeros or too wide for a pane.
constexpr int kLargestFixedMagnitude = 15;
// 0.0001 has magnitude -4 and is still written out; 0.00001 has -5 and takes the exponent.
constexpr int kSmallestFixedMagnitude = -4;
// A share below this many percent shows as "<0.1%" rather than as none.
constexpr double kSmallestShownShare = 0.05;
// The most characters of a text a tooltip shows.
constexpr qsizetype kTooltipChars = 500;

// Free functions have no tr of their own, so the context is given by hand. Changing it loses the
// translations filed under it.
QString tr(const char* text) { return QCoreApplication::translate("bso::ui::ProfileFormat", text); }

// Whole percents of a pass: 99.9 % done is not yet 100.
int percentDone(double done) { return int(std::floor(std::clamp(done, 0.0, 1.0) * 100)); }

void addNumber(QList<ProfileFact>& facts, const QString& label, const std::optional<double>& value)
{
    if (value)
        facts.append({label, formatNumber(*value), exactNumber(*value)});
}

void addLength(QList<ProfileFact>& facts, const QString& label, const std::optional<uint64_t>& length)
{
    if (length)
        facts.append({label, (*length == 1 ? tr("%1 character") : tr("%1 characters")).arg(formatCount(*length)),
                      QString()});
}

void addValue(QList<ProfileFact>& facts, const QString& label, const std::optional<std::string>& value)
{
    if (value)
        facts.append({label, QString::fromStdString(*value), QString()});
}

// A count with its share of the rows beside it, when there is any.
QString countWithShare(uint64_t count, uint64_t rows)
{
    // Returning early also keeps "0 (0%)" from showing.
    if (count == 0)
        return formatCount(count);
    return QStringLiteral("%1 (%2)").arg(formatCount(count), formatShare(count, rows));
}

// "Mar 2024" for a bin of one calendar month, "2024" for one of a year;
// nothing for any other span.
std::optional<QString> calendarLabel(const core::HistogramBin& bin)
{
    // The end is the first day after the span: 2024-03-01 to 2024-04-01 is "Mar 2024", and
    // 2024-01-01 to 2025-01-01 is "2024". A text that does not parse as an ISO date gives an
    // invalid QDate and so no label.
    const QDate from = QDate::fromString(QString::fromStdString(bin.fromText), Qt::ISODate);
    const QDate to = QDate::fromString(QString::fromStdString(bin.toText), Qt::ISODate);
    if (!from.isValid() || !to.isValid() || from.day() != 1)
        return std::nullopt;
    if (from.month() == 1 && to == from.addYears(1))
        return QString::number(from.year());
    if (to == from.addMonths(1))
        return QLocale().toString(from, QStringLiteral("MMM yyyy"));
    return std::nullopt;
}

} // namespace

QString formatCount(uint64_t count) { return QLocale().toString(qulonglong(count)); }

QString formatNumber(double value)
{
    // Infinities and NaN must leave before the logarithm below, whose result is cast to int; such
    // a cast is undefined for them. Zero leaves next for the same reason, as its logarithm is
    // minus infinity.
    if (!std::isfinite(value))
        return QLocale().toString(value);
    if (value == 0)
        return QStringLiteral("0"); // and not "-0"
    const int magnitude = int(std::floor(std::log10(std::fabs(value))));
    if (magnitude >= kLargestFixedMagnitude || magnitude < kSmallestFixedMagnitude)
        return QLocale().toString(value, 'g', kProfileDigits);
    // Rounded to the digits shown, then written as the shortest text of the
    // rounded double, so that no trailing zeros or binary noise show.
    const int decimals = std::max(0, kProfileDigits - 1 - magnitude);
    // For 12.345678901 the magnitude is 1, so decimals is 6 - 1 - 1 = 4. The value times 10000
    // rounds to 123457, and dividing back gives 12.3457. From a million up decimals stays 0, which
    // keeps the whole part entire.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest);
}

// QString::number ignores the locale: the decimal sign is a point and digits are not grouped.
QString exactNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString formatShare(uint64_t part, uint64_t whole)
{
    // An empty whole is answered here, before it could become a divisor.
    if (part == 0 || whole == 0)
        return QStringLiteral("0%");
    const double percent = 100.0 * double(part) / double(whole);
    // 1 row of 3000 is 0.033 percent, which one decimal would show as 0.0%. The 0.1 goes through
    // the locale for its decimal sign.
    if (percent < kSmallestShownShare)
        return QStringLiteral("<%1%").arg(QLocale().toString(0.1, 'f', 1));
    return QLocale().toString(percent, 'f', 1) + u'%';
}

QString tooltipExcerpt(const QString& text)
{
    if (text.size() <= kTooltipChars)
        return text;
    return text.left(kTooltipChars) + QStringLiteral("\u2026");
}

QString profileTitle(const QString& column, bool filteredView)
{
    return (filteredView ? tr("%1 \u00B7 filtered view") : tr("%1 \u00B7 whole file")).arg(column);
}

QString runningText(const core::ColumnProfile& profile)
{
    return tr("Profiling\u2026 %1%").arg(percentDone(profile.done));
}

QString partialText(const core::ColumnProfile& profile)
{
    return tr("Partial: stopped at %1%").arg(percentDone(profile.done));
}

QList<ProfileFact> countFacts(const core::ColumnProfile& profile)
{
    QList<ProfileFact> facts;
    facts.append({tr("Rows"), formatCount(profile.rows), QString()});
    facts.append({tr("Empty"), countWithShare(profile.empty, profile.rows), QString()});
    if (profile.nulls > 0)
        facts.append({tr("NULL"), countWithShare(profile.nulls, profile.rows), QString()});
    // Unlike the optional statistics, a missing distinct count keeps its line and reads "unknown".
    facts.append({tr("Distinct"), profile.distinct ? formatCount(*profile.distinct) : tr("unknown"), QString()});
    return facts;
}

QList<ProfileFact> spreadFacts(const core::ColumnProfile& profile)
{
    QList<ProfileFact> facts;
    // The order of the calls is the order of the lines, in the pane and in the Markdown table
    // alike.
    switch (profile.kind) {
    case ProfileKind::Number:
        addNumber(facts, tr("Min"), profile.min);
        addNumber(facts, tr("Max"), profile.max);
        addNumber(facts, tr("Mean"), profile.mean);
        addNumber(facts, tr("Sum"), profile.sum);
        addNumber(facts, tr("Std. dev."), profile.stddev);
        addNumber(facts, tr("25%"), profile.p25);
        addNumber(facts, tr("Median"), profile.p50);
        addNumber(facts, tr("75%"), profile.p75);
        break;
    case ProfileKind::Text:
        addLength(facts, tr("Shortest"), profile.minLength);
        addLength(facts, tr("Longest"), profile.maxLength);
        addValue(facts, tr("First"), profile.first);
        addValue(facts, tr("Last"), profile.last);
        break;
    case ProfileKind::Date:
        addValue(facts, tr("First date"), profile.first);
        addValue(facts, tr("Last date"), profile.last);
        break;
    }
    return facts;
}

QString unreadableLabel(ProfileKind kind)
{
    switch (kind) {
    case ProfileKind::Number:
        return tr("Not numbers");
    case ProfileKind::Date:
        return tr("Not dates");
    case ProfileKind::Text:
        break;
    }
    // Text has no unreadable cells to name, so callers check the kind before using the label.
    return QString();
}

QString dateBinLabel(const core::HistogramBin& bin)
{
    return calendarLabel(bin).value_or(QString::fromStdString(bin.fromText));
}

QString binRangeText(const core::HistogramBin& bin, ProfileKind kind)
{
    if (kind == ProfileKind::Date) {
        if (const std::optional<QString> label = calendarLabel(bin))
            return *label;
        // Both texts go into one arg call, which fills the places in a single pass; chained calls
        // could replace a "%2" found inside the first text.
        return tr("%1 to %2").arg(QString::fromStdString(bin.fromText), QString::fromStdString(bin.toText));
    }
    return tr("%1 to %2").arg(formatNumber(bin.from), formatNumber(bin.to));
}

} // namespace bso::ui
