#include "export/Utf8Text.h"

namespace bso::exporting {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The bytes of the well-formed sequence at the start of `text`, or 0 when
// it starts ill-formed; `consumed` is then the length of the maximal
// ill-formed subpart to replace (at least 1).
size_t wellFormedLength(std::string_view text, size_t& consumed)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    consumed = 1;
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // The range the second byte must fall in; it rules out overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size())
            return 0;
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool fits = i == 1 ? byte >= low && byte <= high : isContinuation(byte);
        if (!fits)
            return 0;
        consumed = i + 1;
    }
    return length;
}

} // namespace

std::string repairedUtf8(std::string_view text)
{
    std::string repaired;
    repaired.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t consumed = 0;
        const size_t length = wellFormedLength(text.substr(at), consumed);
        if (length == 0) {
            repaired += kReplacement;
            at += consumed;
            continue;
        }
        repaired.append(text.substr(at, length));
        at += length;
    }
    return repaired;
}

size_t utf16Length(std::string_view text)
{
    size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!isContinuation(byte))
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace bso::exporting
