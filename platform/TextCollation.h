// The order in which people read text, as sort keys: the Unicode Collation
// Algorithm with the root locale, so the order is the same on every machine
// whatever its language settings. Default (tertiary) strength: letters
// order first, accents second and case third, so "apple" < "Apple" <
// "banana" and "é" sorts with "e"; runs of digits compare as numbers
// ("item 2" < "item 10").
//
// A sort key is a string of bytes whose memcmp order (a shorter key that is
// a prefix of a longer one first) is the collation's order of the texts, so
// a sorter computes each key once and compares bytes. Keys are only
// comparable with keys of the same engine: never store them.
//
// On POSIX the engine is ICU. On Windows it is the system's ICU (icu.dll,
// Windows 10 1903 and later) when it loads, else the system's own sort keys
// (LCMapStringEx over the invariant locale with digits as numbers), whose
// order differs from the collation algorithm's in details such as the place
// of punctuation and of some scripts; engine() tells which one runs.
//
// Text that is not valid UTF-8 still gets a key: each ill-formed sequence is
// read as U+FFFD, the replacement character, as decoders do. The empty text,
// and only it, has the empty key.
//
// One object is used by one thread at a time; open one per thread.
#pragma once

#include "core/Result.h"
#include "core/RowMatcher.h"

#include <memory>
#include <string>
#include <string_view>

namespace bso::platform {

class TextCollation {
public:
    enum class Engine {
        // The Unicode Collation Algorithm (ICU, linked or the system's).
        Icu,
        // Windows' own sort keys, where no ICU is to be had.
        SystemSortKeys,
    };

    // Fails (Io) when no collator can be opened.
    static core::Result<std::unique_ptr<TextCollation>> open();
    ~TextCollation();
    TextCollation(const TextCollation&) = delete;
    TextCollation& operator=(const TextCollation&) = delete;

    Engine engine() const;
    // Replaces `key` with the sort key of `utf8`; its memory is reused from
    // call to call. False (with `key` empty) when the engine refused the
    // text, which only a lack of memory makes it do.
    bool sortKey(std::string_view utf8, std::string& key);
    // The order of two texts: below zero when `a` comes first, zero when the
    // collation holds them equal. For a few comparisons, where making both
    // keys would cost more than comparing once (on Windows it compares the
    // two keys); a sorter of many texts makes each key once instead.
    int compare(std::string_view a, std::string_view b);

private:
    struct Impl;
    explicit TextCollation(std::unique_ptr<Impl> impl);
    // The engine's key of a text that is not empty and at most 1 GiB long
    // (TextCollation.cpp); false when the engine failed.
    bool engineKey(std::string_view utf8, std::string& key);

    std::unique_ptr<Impl> impl_;
};

// The natural order as a matcher's comparer of texts (core/RowMatcher.h),
// for the ranges of text a filter compares; like the collation it holds,
// used by one thread at a time. Fails (Io) when no collator opens.
core::Result<std::shared_ptr<core::TextComparer>> openNaturalComparer();

} // namespace bso::platform
