/*
 * Builds the whole dump in one string, line by line, filling the hex columns and the character
 * column in the same pass.
 */
#include "ui/HexDump.h"

namespace bso::ui {

namespace {

constexpr int kBytesPerLine = 16;
constexpr int kGroupBytes = 8;
constexpr int kOffsetDigits = 8;
const char kHexDigits[] = "0123456789abcdef";

bool isPrintable(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

} // namespace

QString hexDump(const QByteArray& bytes)
{
    QString out;
    for (qsizetype start = 0; start < bytes.size(); start += kBytesPerLine) {
        if (start > 0)
            out += u'\n';
        // Eight digits is a minimum width: a longer offset widens its line and is not cut.
        out += QStringLiteral("%1 ").arg(start, kOffsetDigits, 16, QLatin1Char('0'));
        QString text;
        for (int i = 0; i < kBytesPerLine; ++i) {
            if (i % kGroupBytes == 0)
                out += u' ';
            // With 17 bytes the second line holds one byte and 15 blanks, so its opening bar still
            // lines up.
            if (start + i >= bytes.size()) {
                out += QLatin1String("   "); // the last line keeps its columns
                continue;
            }
            // Unsigned, because a negative char would index kHexDigits out of range.
            const auto byte = static_cast<unsigned char>(bytes[start + i]);
            out += QLatin1Char(kHexDigits[byte >> 4]);
            out += QLatin1Char(kHexDigits[byte & 0x0F]);
            out += u' ';
            text += isPrintable(byte) ? QChar(byte) : QChar(u'.');
        }
        out += QLatin1String(" |") + text + u'|';
    }
    return out;
}

} // namespace bso::ui
