// Bytes as a hex dump: 16 a line, each line its offset, the bytes in hex in
// two groups of eight, and the printable ASCII characters between bars
// (a dot for any other byte).
//
//   00000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 0d 49 48 44 52  |.PNG........IHDR|
#pragma once

#include <QByteArray>
#include <QString>

namespace bso::ui {

QString hexDump(const QByteArray& bytes);

} // namespace bso::ui
