/*
 * Copies a format in one walk from left to right and replaces numbered placeholders through a
 * helper that writes signed, unsigned and other arguments differently.
 */
#include "ui/TextFormat.h"

#include <QLocale>

namespace bso::ui {

namespace {

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString argumentText(const QVariant& value, bool localized)
{
    if (!isInteger(value))
        return value.toString();
    // These types can be 64 bits wide, and a value above 9223372036854775807 would not fit the
    // signed conversion below.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong n = value.toULongLong();
        return localized ? QLocale().toString(n) : QString::number(n);
    }
    const qlonglong n = value.toLongLong();
    return localized ? QLocale().toString(n) : QString::number(n);
}

} // namespace

QString fillFormat(const QString& format, const QList<QVariant>& args)
{
    QString out;
    out.reserve(format.size() + 32);
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out.append(c);
            continue;
        }
        qsizetype j = i + 1;
        const bool localized = j < n && format.at(j) == u'L';
        if (localized)
            ++j;
        if (j < n && format.at(j) >= u'1' && format.at(j) <= u'9') {
            const int index = format.at(j).unicode() - u'1';
            if (index < args.size()) {
                out.append(argumentText(args.at(index), localized));
                // The walk goes on behind the digit, so the text just inserted is not scanned.
                i = j;
                continue;
            }
        }
        // Also reached by a placeholder without an argument: given one argument, "%2" survives
        // because "%" is written here and "2" on the next turn.
        out.append(c);
    }
    return out;
}

} // namespace bso::ui
