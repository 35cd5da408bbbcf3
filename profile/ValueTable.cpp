#include "profile/ValueTable.h"

#include "profile/ValueOrder.h"

#include <algorithm>
#include <cstring>

namespace bso::profile {

namespace {

constexpr size_t kFirstSlots = 1024;
// A text of more than a quarter of a chunk gets a chunk of its own, so
// chunks are not left mostly empty.
constexpr size_t kOwnChunkShare = 4;
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFinalMultiplier = 0xD6E8FEB86659FD93ull;

uint64_t tagOf(uint64_t hash)
{
    return hash >> 32;
}

// A slot: the hash's tag above, the entry's index + 1 below; 0 is empty.
uint64_t slotOf(uint64_t hash, size_t index)
{
    return (tagOf(hash) << 32) | (uint64_t(index) + 1);
}

} // namespace

uint64_t hashValue(std::string_view text)
{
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
    return hash ^ (hash >> 32);
}

ValueTable::ValueTable(size_t chunkBytes) : slots_(kFirstSlots, 0), chunkSize_(chunkBytes) {}

ValueTable::~ValueTable() = default;

ValueTable::Entry* ValueTable::find(std::string_view text, uint64_t hash)
{
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const uint64_t slot = slots_[at];
        if (slot == 0)
            return nullptr;
        if ((slot >> 32) != tagOf(hash))
            continue;
        Entry& entry = entries_[(slot & 0xFFFFFFFFu) - 1];
        if (entry.hash == hash && entry.view() == text)
            return &entry;
    }
}

ValueTable::Entry& ValueTable::insert(std::string_view text, uint64_t hash)
{
    if ((entries_.size() + 1) * 2 > slots_.size())
        grow();
    Entry entry;
    entry.hash = hash;
    entry.text = store(text);
    entry.size = static_cast<uint32_t>(text.size());
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at] != 0)
        at = (at + 1) & mask;
    slots_[at] = slotOf(hash, entries_.size());
    entries_.push_back(entry);
    return entries_.back();
}

void ValueTable::grow()
{
    std::vector<uint64_t> slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (size_t index = 0; index < entries_.size(); ++index) {
        size_t at = entries_[index].hash & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = slotOf(entries_[index].hash, index);
    }
    slots_.swap(slots);
}

const char* ValueTable::store(std::string_view text)
{
    if (text.empty())
        return "";
    if (text.size() > chunkSize_ / kOwnChunkShare) {
        chunks_.push_back(std::make_unique<char[]>(text.size()));
        chunkBytes_ += text.size();
        std::memcpy(chunks_.back().get(), text.data(), text.size());
        return chunks_.back().get();
    }
    if (freeBytes_ < text.size()) {
        chunks_.push_back(std::make_unique<char[]>(chunkSize_));
        chunkBytes_ += chunkSize_;
        free_ = chunks_.back().get();
        freeBytes_ = chunkSize_;
    }
    char* at = free_;
    std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    freeBytes_ -= text.size();
    return at;
}

uint64_t ValueTable::bytes() const
{
    return chunkBytes_ + entries_.capacity() * sizeof(Entry) + slots_.size() * sizeof(uint64_t);
}

uint64_t ValueTable::bytesAfterInsert(size_t textBytes) const
{
    uint64_t more = 0;
    if (textBytes > chunkSize_ / kOwnChunkShare)
        more += textBytes;
    else if (freeBytes_ < textBytes)
        more += chunkSize_;
    if (entries_.size() == entries_.capacity())
        more += std::max<size_t>(entries_.capacity(), 1) * sizeof(Entry);
    if ((entries_.size() + 1) * 2 > slots_.size())
        more += slots_.size() * sizeof(uint64_t);
    return bytes() + more;
}

std::vector<uint32_t> ValueTable::sortedOrder(bool numeric) const
{
    struct Item {
        uint64_t prefix;
        uint32_t index;
    };
    std::vector<Item> items(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        items[i] = {orderPrefix(numeric, entries_[i].number, entries_[i].view()), static_cast<uint32_t>(i)};
    std::sort(items.begin(), items.end(), [this](const Item& a, const Item& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return entries_[a.index].view() < entries_[b.index].view();
    });
    std::vector<uint32_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].index;
    return order;
}

void ValueTable::clear()
{
    std::fill(slots_.begin(), slots_.end(), 0);
    entries_.clear();
    // The slots and the entries' memory stay for the values to come; the
    // chunks go, as one of them may be a long text's own.
    chunks_.clear();
    chunkBytes_ = 0;
    free_ = nullptr;
    freeBytes_ = 0;
}

void ValueTable::release()
{
    clear();
    std::vector<uint64_t>(kFirstSlots, 0).swap(slots_);
    std::vector<Entry>().swap(entries_);
}

} // namespace bso::profile
