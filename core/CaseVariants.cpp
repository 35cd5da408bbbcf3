/*
 * A character takes one of three routes: ASCII goes by fixed rules, surrogates and planes past the
 * second stand alone, and the rest are found by running a one-character RE2 pattern over the text
 * of their plane. The plane texts are built together on first use and shared by later calls.
 * appendUtf8 writes both pattern and text, and decodeUtf8 reads the matches back, so the two must
 * stay inverses.
 */
#include "core/CaseVariants.h"

#include <re2/re2.h>

#include <algorithm>
#include <string_view>

#include <array>

namespace bso::core {

namespace {

constexpr char32_t kKelvinSign = 0x212A;
constexpr char32_t kLongS = 0x017F;
constexpr char32_t kPlaneSize = 0x10000;
// Case is folded only in the first two planes; beyond them a character is
// its own orbit.
constexpr char32_t kFoldingPlanes = 2;

// Surrogates have no valid UTF-8 form, so they must reach neither the plane text nor a pattern.
bool isSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// Every character of a plane in UTF-8, in order; built once, when first
// asked for.
const std::string& planeText(char32_t plane)
{
    // A local static is initialised once even when threads race for it; the first caller pays for
    // both planes, about 450 KB. The index must be below kFoldingPlanes, which caseVariants
    // ensures.
    static const std::array<std::string, kFoldingPlanes> texts = [] {
        std::array<std::string, kFoldingPlanes> built;
        for (char32_t p = 0; p < kFoldingPlanes; ++p) {
            for (char32_t c = p * kPlaneSize; c < (p + 1) * kPlaneSize; ++c) {
                if (!isSurrogate(c))
                    appendUtf8(c, built[p]);
            }
        }
        return built;
    }();
    return texts[plane];
}

// Takes the bytes of exactly one well-formed character and trusts their number as its length: E2
// 84 AA gives 0x2000 + 0x100 + 0x2A = U+212A.
char32_t decodeUtf8(std::string_view bytes)
{
    // Through unsigned char, since a signed char would spread its top bit over the wider value.
    const auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[k])); };
    switch (bytes.size()) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

std::vector<char32_t> asciiVariants(char32_t c)
{
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!letter)
        return {c};
    std::vector<char32_t> variants {c, c ^ 0x20};
    if ((c | 0x20) == 'k')
        variants.push_back(kKelvinSign);
    else if ((c | 0x20) == 's')
        variants.push_back(kLongS);
    return variants;
}

// The characters of `c`'s plane that RE2 matches for it without regard to
// case.
std::vector<char32_t> scannedVariants(char32_t c)
{
    std::string pattern;
    appendUtf8(c, pattern);
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(false);
    options.set_literal(true);
    options.set_log_errors(false);
    const RE2 re(pattern, options);
    std::vector<char32_t> variants {c};
    if (!re.ok())
        return variants;
    const std::string& text = planeText(c / kPlaneSize);
    const re2::StringPiece whole(text);
    re2::StringPiece match;
    size_t from = 0;
    while (from < text.size() && re.Match(whole, from, text.size(), RE2::UNANCHORED, &match, 1)) {
        const char32_t found = decodeUtf8(std::string_view(match.data(), match.size()));
        // The pattern also finds `c` itself, which already stands first.
        if (found != c)
            variants.push_back(found);
        // The match points into `text`, so its offset is where the search resumes; stepping at
        // least one byte guarantees that the loop ends.
        from = static_cast<size_t>(match.data() - text.data()) + std::max<size_t>(match.size(), 1);
    }
    return variants;
}

} // namespace

void appendUtf8(char32_t c, std::string& out)
{
    // The ranges set the byte count: U+03C3 is below 0x800 and becomes CF 83.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::vector<char32_t> caseVariants(char32_t c)
{
    if (c < 0x80)
        return asciiVariants(c);
    if (c >= kFoldingPlanes * kPlaneSize || isSurrogate(c))
        return {c};
    return scannedVariants(c);
}

} // namespace bso::core
