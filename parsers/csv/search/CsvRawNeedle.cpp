/*
 * Turns the text searched for into a CsvRawNeedle: a sequence of elements, each with the byte
 * strings it may have in a file of the given encoding. forText splits valid UTF-8 into code
 * points, folds runs of spaces, line breaks or quotes into repeating elements, and lets formsOf
 * encode each character with its case variants. Where the text cannot be expressed this way the
 * needle is returned without elements, for which CsvNeedleFinder::create gives null.
 */
#include "parsers/csv/search/CsvRawNeedle.h"

#include "core/CaseVariants.h"
#include "parsers/csv/text/CsvTextDecoding.h"

#include <algorithm>
#include <array>

namespace bso::parsers {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstSupplementary = 0x10000;

enum class Gap { None, Space, Quote };

// Space, carriage return and line feed are one kind of gap, so they may mix within a run. A tab is
// ordinary text.
Gap gapOf(char32_t c)
{
    if (c == ' ' || c == '\r' || c == '\n')
        return Gap::Space;
    if (c == '"')
        return Gap::Quote;
    return Gap::None;
}

// The code points of the text; an invalid byte becomes U+FFFD.
std::vector<char32_t> codePoints(std::string_view text)
{
    std::vector<char32_t> points;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a continuation byte standing where a character should begin.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size() || !detail::isUtf8(text.substr(i, length), true)) {
            points.push_back(kReplacement);
            // One byte is skipped, not the length the lead claims, so the bytes after it are
            // examined on their own: E2 82 at the end of the text gives two U+FFFD.
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits. For C3 A9 it is 0xFF >> 3 = 0x1F, which leaves
        // 3, and 3 << 6 | 0x29 gives U+00E9.
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(c);
        i += length;
    }
    return points;
}

// The code point each Windows-1252 byte decodes to, as the file's reader
// decodes it.
const std::array<char32_t, 256>& windows1252Points()
{
    static const std::array<char32_t, 256> points = [] {
        std::array<char32_t, 256> table {};
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            detail::appendWindows1252(std::string_view(reinterpret_cast<const char*>(&b), 1), utf8);
            table[static_cast<size_t>(b)] = codePoints(utf8).front();
        }
        return table;
    }();
    return points;
}

void appendUtf16Unit(char16_t unit, bool bigEndian, std::string& out)
{
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

// The byte forms of the characters `variants` in `encoding`.
std::vector<std::string> formsOf(const std::vector<char32_t>& variants, core::TextEncoding encoding)
{
    std::vector<std::string> forms;
    for (const char32_t c : variants) {
        switch (encoding) {
        case core::TextEncoding::Windows1252: {
            const auto& points = windows1252Points();
            // The table is searched from code point back to byte, so a character that no byte
            // decodes to adds no form. If no variant has a byte, the element stays without forms
            // and the finder reports no places.
            for (size_t b = 0; b < points.size(); ++b) {
                if (points[b] == c)
                    forms.emplace_back(1, static_cast<char>(b));
            }
            break;
        }
        case core::TextEncoding::Utf16Le:
        case core::TextEncoding::Utf16Be: {
            const bool bigEndian = encoding == core::TextEncoding::Utf16Be;
            std::string form;
            if (c < kFirstSupplementary) {
                appendUtf16Unit(static_cast<char16_t>(c), bigEndian, form);
            } else {
                // Beyond U+FFFF a character takes a surrogate pair. For U+1F600, v is 0xF600,
                // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
                const char32_t v = c - kFirstSupplementary;
                appendUtf16Unit(static_cast<char16_t>(0xD800 + (v >> 10)), bigEndian, form);
                appendUtf16Unit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)), bigEndian, form);
            }
            forms.push_back(std::move(form));
            break;
        }
        default: {
            std::string form;
            core::appendUtf8(c, form);
            forms.push_back(std::move(form));
            break;
        }
        }
    }
    // Variants may encode to the same bytes; sorting brings equal forms together so that unique
    // can drop them.
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

bool isUtf16(core::TextEncoding encoding)
{
    return encoding == core::TextEncoding::Utf16Le || encoding == core::TextEncoding::Utf16Be;
}

} // namespace

CsvRawNeedle CsvRawNeedle::forText(std::string_view text, bool matchCase, core::TextEncoding encoding)
{
    CsvRawNeedle needle;
    if (isUtf16(encoding)) {
        // The low-order byte of a unit is its second byte in big-endian data; QuoteJoins uses this
        // index to pick the byte it compares.
        needle.unitBytes_ = 2;
        needle.lowByte_ = encoding == core::TextEncoding::Utf16Be ? 1 : 0;
    }
    // Set before the early returns, so that a needle without elements still knows the file's
    // quote.
    needle.quote_ = formsOf({'"'}, encoding).front();
    // Text that is no UTF-8 is matched byte for byte: a UTF-8 file may
    // hold it as it is, which no form of its characters says.
    if (!detail::isUtf8(text, true))
        return needle;
    const std::vector<char32_t> points = codePoints(text);
    // The text is valid UTF-8 at this point, so U+FFFD here is a character the text itself holds.
    if (isUtf16(encoding) && std::find(points.begin(), points.end(), kReplacement) != points.end())
        return needle;
    Gap lastGap = Gap::None;
    for (const char32_t c : points) {
        const Gap gap = gapOf(c);
        // A doubled space gives one repeating element, while a space followed by a quote gives
        // two. Neighbouring repeating elements thus share no form, so the finder can take each run
        // as far as it goes without eating into the next. Ordinary letters are not folded: "aa"
        // stays two elements.
        if (gap != Gap::None && gap == lastGap)
            continue; // a run of the same gap is one run
        lastGap = gap;
        Element element;
        element.repeats = gap != Gap::None;
        // Whichever of the three the text has, the element accepts them all, so a space in the
        // needle also matches a line break in the file.
        if (gap == Gap::Space)
            element.forms = formsOf({' ', '\r', '\n'}, encoding);
        else
            element.forms = formsOf(matchCase || gap == Gap::Quote ? std::vector<char32_t> {c} : core::caseVariants(c),
                                    encoding);
        needle.elements_.push_back(std::move(element));
    }
    return needle;
}

} // namespace bso::parsers
