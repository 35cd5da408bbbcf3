/*
 * An open-addressing hash table: slots hold a hash and a pointer, and each entry lies in a chunk
 * with its text right behind it. insert() does not look for duplicates, so find() must have missed
 * first with the same hash. entries_ keeps the order of insertion, and its indexes are what
 * sortedOrder() returns. Growing the slots moves no entry; clear() and release() end the use of
 * every entry and index handed out before.
 */
#include "profile/ValueTable.h"

#include "profile/ValueOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace bso::profile {

namespace {

// The slot count must be a power of two, since count - 1 serves as the probe mask; grow() keeps
// this by doubling.
constexpr size_t kFirstSlots = 1024;
// A text of more than a quarter of a chunk gets a chunk of its own, so
// chunks are not left mostly empty.
constexpr size_t kOwnChunkShare = 4;
constexpr size_t kEntryAlignment = alignof(ValueTable::Entry);
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFinalMultiplier = 0xD6E8FEB86659FD93ull;

// An entry with its text, rounded up so the next entry is aligned.
size_t recordBytes(size_t textBytes)
{
    const size_t bytes = sizeof(ValueTable::Entry) + textBytes;
    // With an alignment of 8, 21 bytes become 24 and 24 stay 24.
    return (bytes + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment;
}

bool sameBytes(const char* a, const char* b, size_t size)
{
    // Most values are short: compare words in place of calling memcmp.
    for (; size >= 8; size -= 8, a += 8, b += 8) {
        uint64_t wordA = 0;
        uint64_t wordB = 0;
        std::memcpy(&wordA, a, 8);
        std::memcpy(&wordB, b, 8);
        if (wordA != wordB)
            return false;
    }
    return size == 0 || std::memcmp(a, b, size) == 0;
}

} // namespace

uint64_t hashValue(std::string_view text)
{
    // The length is mixed in because the tail is padded with zeros: without it "a" and "a"
    // followed by a zero byte would hash alike.
    uint64_t hash = 0x8BADF00DCAFEBABEull ^ (text.size() * kHashMultiplier);
    const char* at = text.data();
    size_t left = text.size();
    for (; left >= 8; left -= 8, at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * kHashMultiplier;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        uint64_t word = 0;
        std::memcpy(&word, at, left);
        hash = (hash ^ word) * kHashMultiplier;
        hash ^= hash >> 29;
    }
    hash *= kFinalMultiplier;
    // Slots are picked by the low bits, so the high half is folded into them.
    return hash ^ (hash >> 32);
}

ValueTable::ValueTable(size_t chunkBytes)
    : slotMemory_(kFirstSlots * sizeof(Slot)), slotCount_(kFirstSlots), chunkSize_(chunkBytes)
{
}

ValueTable::~ValueTable() = default;

ValueTable::Entry* ValueTable::find(std::string_view text, uint64_t hash)
{
    const size_t mask = slotCount_ - 1;
    const Slot* slots = this->slots();
    // The probe ends because insert() leaves at least half of the slots empty.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && slot.entry->size == text.size() &&
            sameBytes(slot.entry->text(), text.data(), text.size()))
            return slot.entry;
    }
}

ValueTable::Entry& ValueTable::insert(std::string_view text, uint64_t hash)
{
    // With 1024 slots, 512 entries fit; the 513th doubles the slots first. This must come before
    // the slots are fetched below, as growing replaces them.
    if ((entries_.size() + 1) * 2 > slotCount_)
        grow();
    Entry* entry = new (allocate(recordBytes(text.size()))) Entry();
    entry->size = static_cast<uint32_t>(text.size());
    if (!text.empty())
        std::memcpy(entry + 1, text.data(), text.size());
    Slot* slots = this->slots();
    const size_t mask = slotCount_ - 1;
    size_t at = hash & mask;
    while (slots[at].entry)
        at = (at + 1) & mask;
    // Storing the hash lets find() pass over most other values, and grow() place entries anew,
    // without touching the texts.
    slots[at] = {hash, entry};
    entries_.push_back(entry);
    return *entry;
}

void ValueTable::grow()
{
    const size_t count = slotCount_ * 2;
    platform::LargeMemory memory(count * sizeof(Slot));
    Slot* slots = static_cast<Slot*>(memory.data());
    const size_t mask = count - 1;
    // slots() still names the old memory here; it is replaced only once every entry has its new
    // place.
    for (const Slot* old = this->slots(); old != this->slots() + slotCount_; ++old) {
        if (!old->entry)
            continue;
        size_t at = old->hash & mask;
        while (slots[at].entry)
            at = (at + 1) & mask;
        slots[at] = *old;
    }
    slotMemory_ = std::move(memory);
    slotCount_ = count;
}

ValueTable::Entry* ValueTable::allocate(size_t bytes)
{
    if (bytes > chunkSize_ / kOwnChunkShare) {
        ownChunks_.push_back(std::make_unique<char[]>(bytes));
        ownBytes_ += bytes;
        return reinterpret_cast<Entry*>(ownChunks_.back().get());
    }
    // The rest of the current chunk is given up, less than a quarter of it given the test above.
    // Chunks kept by clear() are used again before a new one is made.
    if (freeBytes_ < bytes) {
        if (usedChunks_ == chunks_.size())
            chunks_.emplace_back(chunkSize_);
        free_ = static_cast<char*>(chunks_[usedChunks_++].data());
        freeBytes_ = chunkSize_;
    }
    char* at = free_;
    free_ += bytes;
    freeBytes_ -= bytes;
    return reinterpret_cast<Entry*>(at);
}

uint64_t ValueTable::bytes() const
{
    return chunks_.size() * chunkSize_ + ownBytes_ + entries_.capacity() * sizeof(Entry*) +
           slotCount_ * sizeof(Slot);
}

// Mirrors the choices of allocate(), insert() and grow() without making them, so a change there
// must be made here too. A full list of entries is reckoned to double: 4 pointers become 8, adding
// 4.
uint64_t ValueTable::bytesAfterInsert(size_t textBytes) const
{
    const size_t record = recordBytes(textBytes);
    uint64_t more = 0;
    if (record > chunkSize_ / kOwnChunkShare)
        more += record;
    else if (freeBytes_ < record && usedChunks_ == chunks_.size())
        more += chunkSize_;
    if (entries_.size() == entries_.capacity())
        more += std::max<size_t>(entries_.capacity(), 1) * sizeof(Entry*);
    if ((entries_.size() + 1) * 2 > slotCount_)
        more += slotCount_ * sizeof(Slot);
    return bytes() + more;
}

std::vector<uint32_t> ValueTable::sortedOrder(bool numeric) const
{
    // Two 8-byte keys decide nearly every comparison without the texts:
    // the number's order (or the text's first bytes) and the next bytes.
    struct Item {
        uint64_t first;
        uint64_t second;
        uint32_t index;
    };
    std::vector<Item> items(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = *entries_[i];
        const std::string_view text = entry.view();
        const std::string_view rest = text.size() > 8 ? text.substr(8) : std::string_view();
        items[i] = numeric ? Item{orderPrefix(true, entry.number, text), textPrefix(text), static_cast<uint32_t>(i)}
                           : Item{textPrefix(text), textPrefix(rest), static_cast<uint32_t>(i)};
    }
    // This must agree with compareValues(), as a merge relies on sorted runs. In a number column
    // "1" and "1.0" share the first key and are parted by the second; texts alike in both keys are
    // compared whole.
    std::sort(items.begin(), items.end(), [this](const Item& a, const Item& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        return entries_[a.index]->view() < entries_[b.index]->view();
    });
    std::vector<uint32_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].index;
    return order;
}

void ValueTable::clear()
{
    // Chunks, slot count and list capacity stay, so refilling the table needs little new memory
    // and bytes() hardly falls.
    std::memset(static_cast<void*>(slots()), 0, slotCount_ * sizeof(Slot));
    entries_.clear();
    ownChunks_.clear();
    ownBytes_ = 0;
    usedChunks_ = 0;
    free_ = nullptr;
    freeBytes_ = 0;
}

void ValueTable::release()
{
    clear();
    chunks_.clear();
    slotMemory_ = platform::LargeMemory(kFirstSlots * sizeof(Slot));
    slotCount_ = kFirstSlots;
    // clear() on a vector keeps its capacity; swapping with an empty one gives it back.
    std::vector<Entry*>().swap(entries_);
}

} // namespace bso::profile
