// Finds where a raw needle (CsvRawNeedle) may stand in a piece of a file,
// at the speed of a byte search, so that only the records that hold such a
// place are parsed and matched.
//
// A scan that tried every element at every byte would be an automaton run
// byte by byte; instead the finder picks two bytes of the needle that lie a
// fixed distance apart (inside one run of characters whose forms all have
// the same length) and are rare in text, finds every place where both stand
// with SIMD compares 32 or 16 bytes at a time, and tries the whole needle
// only there: the run, the elements after it and the elements before it,
// each element's forms compared in turn (at most one form of a character
// can end or start at a given byte, so no choice is ever undone).
//
// A try that runs past either end of the piece counts as a place, at the
// needle's start or, when that lies before the piece, at the piece's first
// byte: the bytes it lacks are in the next or the previous piece. Two bytes
// of the anchor that straddle two pieces are found by looking at the seam
// (seamBytes from each side) as a piece of its own.
#pragma once

#include "parsers/csv/search/CsvRawNeedle.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace bso::parsers {

class CsvNeedleFinder {
public:
    // At most this many values of one anchor byte are compared at once.
    static constexpr size_t kMaxAnchorValues = 4;

    // Null when the needle has no character whose bytes can anchor a scan:
    // a needle of spaces and quotes only, or one whose characters take
    // too many forms. Then every record is a candidate.
    static std::unique_ptr<CsvNeedleFinder> create(CsvRawNeedle needle);

    // Appends to `places` (in increasing order, each plus `base`) every
    // position of `data` where the needle may start; see the header. A
    // needle with a character the file cannot hold finds nothing.
    void findAll(std::string_view data, uint64_t base, std::vector<uint64_t>& places) const;
    // The bytes of each side of a seam that findAll must see together.
    size_t seamBytes() const { return distance_; }

private:
    struct Anchor {
        size_t offset = 0; // in the run
        std::array<unsigned char, kMaxAnchorValues> values {};
        // One value, or two that differ in the ASCII case bit: a byte is
        // one of them when it equals `value` once `orMask` is set in it.
        bool simple = false;
        unsigned char orMask = 0;
        unsigned char value = 0;

        void simplify()
        {
            const unsigned char low = *std::min_element(values.begin(), values.end());
            const unsigned char high = *std::max_element(values.begin(), values.end());
            const bool pair = std::all_of(values.begin(), values.end(),
                                          [&](unsigned char v) { return v == low || v == high; });
            simple = pair && (low == high || (low ^ high) == 0x20);
            orMask = low == high ? 0 : 0x20;
            value = high;
        }
    };
    enum class Try { Match, NoMatch, RunsOff };

    CsvNeedleFinder() = default;
    // Tries the needle at the anchor found at `at`; the needle's start, or
    // 0 when it runs off the start, in `start`.
    Try tryAt(std::string_view data, size_t at, size_t& start) const;
    // Whether the element stands forward from `pos` (which it moves past),
    // or backward before it, a run of it as long as it goes.
    Try forward(size_t element, std::string_view data, size_t& pos) const;
    Try backward(size_t element, std::string_view data, size_t& pos) const;
    template <typename Found>
    void scan(std::string_view data, Found&& found) const;

    // For an element whose forms are all one byte long: which bytes they
    // are, looked up at once instead of compared form by form.
    struct OneByteForms {
        bool all = false;
        std::array<bool, 256> holds {};
    };
    // Whether the element stands at data[pos] (moving pos past it) or just
    // before it; a form that would need bytes past the data's end runs off.
    Try stepForward(size_t element, std::string_view data, size_t& pos) const;
    Try stepBackward(size_t element, std::string_view data, size_t& pos) const;

    std::vector<CsvRawNeedle::Element> elements_;
    std::vector<OneByteForms> oneByte_;
    // The run of fixed-width characters the anchor lies in: elements
    // [runFirst_, runEnd_).
    size_t runFirst_ = 0;
    size_t runEnd_ = 0;
    Anchor first_;
    Anchor second_;
    size_t distance_ = 0;
    bool never_ = false;
};

} // namespace bso::parsers
