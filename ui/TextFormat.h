// One-pass filling of the fixed display formats ("%1  ·  %L2 rows", ...).
// Chained QString::arg() would substitute again inside an argument that
// itself holds "%2"; file names, errors and warnings can, so every format
// with a text argument is filled here in a single pass.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace bso::ui {

// Replaces %1 to %9, each optionally written %L1 to %L9, by the matching
// argument. Integer arguments are written with the default locale's digit
// grouping after %L and as plain decimals after %; other arguments as their
// string form. Placeholders without an argument stay as they are.
QString fillFormat(const QString& format, const QList<QVariant>& args);

} // namespace bso::ui
