// The characters a search that ignores case takes for one character of its
// text, as RE2 folds case: its simple case-folding orbit, so 'k' also takes
// U+212A KELVIN SIGN, 's' U+017F LONG S, and 'σ' both 'Σ' and 'ς'. A scan of
// a file's raw bytes needs every one of them to miss no match.
//
// The orbit is asked of RE2 itself, so that it can never disagree with the
// matcher: a pattern of the one character, without regard to case, is run
// over every character of the character's plane. That costs a fraction of
// a millisecond per character and is done once per search; ASCII, whose
// orbits are known, needs no scan.
#pragma once

#include <string>
#include <vector>

namespace bso::core {

// Every character RE2 matches for `c` without regard to case, `c` first.
std::vector<char32_t> caseVariants(char32_t c);

// The UTF-8 bytes of one code point.
void appendUtf8(char32_t c, std::string& out);

} // namespace bso::core
