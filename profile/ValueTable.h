// The values of a column counted in memory: an open-addressing hash table
// (linear probing, at most half full) whose slots hold the value's hash and
// its entry, so that a probe seldom touches an entry that is not the one
// sought and growing never touches one at all. An entry keeps the count and
// what the profiler learnt of the value when it first came (its number, its
// length, whether it is a date), followed by the value's bytes in the same
// memory, so a value seen again costs one lookup and two cache lines. Entries
// are laid out one after the other in an arena of large chunks, which a
// cleared table reuses. Slots and chunks are large memory, in huge pages
// where the system has them.
//
// The table knows its own size in bytes and what one more entry would add,
// so that its owner can write a run before the budget is crossed.
#pragma once

#include "platform/LargeMemory.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace bso::profile {

// Our own hash of a value's bytes: multiply-xorshift over 8-byte words.
uint64_t hashValue(std::string_view text);

class ValueTable {
public:
    struct Entry {
        uint64_t count = 0;
        // The value as a number (NaN when it is none); numbers only.
        double number = 0;
        uint32_t size = 0;
        // In characters, up to the largest uint32_t.
        uint32_t length = 0;
        // ValueTable::kDate when the value reads as a date.
        uint32_t flags = 0;
        uint32_t reserved = 0;

        // The value's bytes follow the entry.
        const char* text() const { return reinterpret_cast<const char*>(this + 1); }
        std::string_view view() const { return {text(), size}; }
    };
    static constexpr uint32_t kDate = 1;
    // The most entries a table holds, whatever its budget.
    static constexpr size_t kMaxEntries = (size_t(1) << 31) - 1;

    // `chunkBytes`: the arena's chunk, small for a small budget.
    explicit ValueTable(size_t chunkBytes);
    ~ValueTable();
    ValueTable(const ValueTable&) = delete;
    ValueTable& operator=(const ValueTable&) = delete;

    // The entry of `text`, or null when it has none.
    Entry* find(std::string_view text, uint64_t hash);
    // Adds `text` (not in the table) with a count of 0. The entry stays
    // where it is until the table is cleared.
    Entry& insert(std::string_view text, uint64_t hash);

    size_t size() const { return entries_.size(); }
    // The entries in the order they came.
    const Entry& entry(size_t index) const { return *entries_[index]; }
    // What the table holds now, and would hold after inserting a text of
    // `textBytes` bytes.
    uint64_t bytes() const;
    uint64_t bytesAfterInsert(size_t textBytes) const;

    // The entries' indexes in the values' order (profile/ValueOrder.h);
    // `numeric` for a column of numbers.
    std::vector<uint32_t> sortedOrder(bool numeric) const;
    // Empties the table; clear() keeps the memory of its slots and chunks
    // for the values to come, release() gives it back.
    void clear();
    void release();

private:
    struct Slot {
        uint64_t hash = 0;
        Entry* entry = nullptr;
    };
    // Room for an entry and its text of `bytes`.
    Entry* allocate(size_t bytes);
    void grow();
    Slot* slots() const { return static_cast<Slot*>(slotMemory_.data()); }

    // The slots, in memory of their own (platform/LargeMemory.h): probes
    // land anywhere in it.
    platform::LargeMemory slotMemory_;
    size_t slotCount_;
    std::vector<Entry*> entries_;
    // Chunks of chunkSize_ bytes, the first `usedChunks_` in use; the rest
    // wait for reuse. A text too long for a chunk gets one of its own.
    std::vector<platform::LargeMemory> chunks_;
    std::vector<std::unique_ptr<char[]>> ownChunks_;
    size_t usedChunks_ = 0;
    size_t chunkSize_;
    uint64_t ownBytes_ = 0;
    char* free_ = nullptr;
    size_t freeBytes_ = 0;
};

} // namespace bso::profile
