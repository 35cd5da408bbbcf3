/*
 * Turns a column profile into a JSON object. A common set of keys is written first, then the
 * profile's kind decides which others follow and what type they have. Small helpers map optional
 * values to JSON null, so a value that is not known stays distinct from zero or empty text.
 */
#include "host/ProfileJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

QJsonValue count(const std::optional<uint64_t>& value)
{
    // A known 0 is written as 0 and only an absent value as null. The cast is needed because
    // QJsonValue has no constructor for unsigned 64-bit integers.
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue number(const std::optional<double>& value)
{
    // JSON has no notation for NaN or infinity, so these become null like an absent value.
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue text(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString stateName(vantor::ProfileState::Phase phase)
{
    using Phase = vantor::ProfileState::Phase;
    switch (phase) {
    case Phase::WaitingForSearch:
        return QStringLiteral("waiting");
    case Phase::Running:
        return QStringLiteral("running");
    case Phase::Complete:
        return QStringLiteral("complete");
    case Phase::Stopped:
        return QStringLiteral("stopped");
    case Phase::Failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new phase lacks a name.
    return {};
}

QString kindName(vantor::ProfileState::Kind kind)
{
    using Kind = vantor::ProfileState::Kind;
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Number:
        return QStringLiteral("number");
    case Kind::Date:
        return QStringLiteral("date");
    }
    return {};
}

// Writes each bin as [from, to, count]. With dates the ends are the bin's texts, otherwise its
// numbers; a profile without bins gives an empty array.
QJsonArray histogram(const vantor::ProfileState& profile, bool dates)
{
    QJsonArray bins;
    for (const vantor::ProfileState::Bin& bin : profile.histogram) {
        if (dates)
            bins.append(QJsonArray {bin.fromText, bin.toText, static_cast<qint64>(bin.count)});
        else
            bins.append(QJsonArray {bin.from, bin.to, static_cast<qint64>(bin.count)});
    }
    return bins;
}

} // namespace

QJsonValue profileJson(const vantor::ProfileState& profile)
{
    using Kind = vantor::ProfileState::Kind;
    QJsonArray top;
    // Entries are [text, count] pairs in the order the profile holds them. An array keeps that
    // order, whereas a JSON object would sort by key.
    for (const vantor::ProfileState::Value& value : profile.top)
        top.append(QJsonArray {value.text, static_cast<qint64>(value.count)});
    QJsonObject json {{QStringLiteral("column"), profile.column},
                      {QStringLiteral("scope"), profile.overView ? QStringLiteral("view") : QStringLiteral("file")},
                      {QStringLiteral("complete"), profile.phase == vantor::ProfileState::Phase::Complete},
                      {QStringLiteral("state"), stateName(profile.phase)},
                      {QStringLiteral("kind"), kindName(profile.kind)},
                      {QStringLiteral("rows"), static_cast<qint64>(profile.rows)},
                      {QStringLiteral("empty"), static_cast<qint64>(profile.empty)},
                      {QStringLiteral("nulls"), static_cast<qint64>(profile.nulls)},
                      {QStringLiteral("distinct"), count(profile.distinct)},
                      {QStringLiteral("top"), top},
                      {QStringLiteral("other"), static_cast<qint64>(profile.other)}};
    // The key exists only when there is an error text, so readers have to test for it.
    if (!profile.error.isEmpty())
        json.insert(QStringLiteral("error"), profile.error);
    // "min" and "max" change type here: numbers for Number, strings for Text and Date.
    switch (profile.kind) {
    case Kind::Number:
        json.insert(QStringLiteral("min"), number(profile.min));
        json.insert(QStringLiteral("max"), number(profile.max));
        json.insert(QStringLiteral("mean"), number(profile.mean));
        json.insert(QStringLiteral("sum"), number(profile.sum));
        json.insert(QStringLiteral("stddev"), number(profile.stddev));
        json.insert(QStringLiteral("quantiles"), QJsonObject {{QStringLiteral("p25"), number(profile.p25)},
                                                              {QStringLiteral("p50"), number(profile.p50)},
                                                              {QStringLiteral("p75"), number(profile.p75)}});
        json.insert(QStringLiteral("histogram"), histogram(profile, false));
        json.insert(QStringLiteral("notNumbers"), static_cast<qint64>(profile.notNumbers));
        break;
    case Kind::Text:
        json.insert(QStringLiteral("min"), text(profile.first));
        json.insert(QStringLiteral("max"), text(profile.last));
        json.insert(QStringLiteral("minLength"), count(profile.minLength));
        json.insert(QStringLiteral("maxLength"), count(profile.maxLength));
        break;
    case Kind::Date:
        json.insert(QStringLiteral("min"), text(profile.first));
        json.insert(QStringLiteral("max"), text(profile.last));
        json.insert(QStringLiteral("histogram"), histogram(profile, true));
        // The profile has one counter for values that do not fit the kind; for dates the same
        // field goes out under this name.
        json.insert(QStringLiteral("notDates"), static_cast<qint64>(profile.notNumbers));
        break;
    }
    return json;
}
