/*
 * Keeps a bit set of 1-based positions and answers from it both inside SQL statements and in walks
 * by rank or by place. Marking sets a bit, the running total and how far the block counts still
 * hold; the counts are brought up to date by the next rank lookup, so a long run of marking pays
 * nothing for them. The SQL function reads the same object through the pointer given at
 * registration, and so sees marks made after it.
 */
#include "parsers/sqlite/SqliteRowMarks.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstddef>

namespace bso::parsers {

namespace {

constexpr int64_t kBitsPerWord = 64;

void markedFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* marks = static_cast<const SqliteRowMarks*>(sqlite3_user_data(context));
    sqlite3_result_int(context, marks->marked(sqlite3_value_int64(argv[0])) ? 1 : 0);
}

} // namespace

void SqliteRowMarks::clear()
{
    bits_.clear();
    bits_.shrink_to_fit();
    count_ = 0;
    before_.clear();
    before_.shrink_to_fit();
    countedBlocks_ = 0;
}

void SqliteRowMarks::mark(int64_t position)
{
    if (position < 1)
        return;
    // Positions start at 1 and bits at 0: position 64 is bit 63 of word 0, position 65 is bit 0 of
    // word 1.
    const auto word = static_cast<size_t>((position - 1) / kBitsPerWord);
    const uint64_t bit = uint64_t(1) << ((position - 1) % kBitsPerWord);
    if (word >= bits_.size())
        bits_.resize(word + 1, 0);
    if (bits_[word] & bit)
        return;
    bits_[word] |= bit;
    ++count_;
    // An entry counts the marks before its block, so entries of later blocks go stale here and the
    // recount starts from this block.
    countedBlocks_ = std::min(countedBlocks_, word / kBlockWords);
}

bool SqliteRowMarks::marked(int64_t position) const
{
    if (position < 1)
        return false;
    const auto word = static_cast<size_t>((position - 1) / kBitsPerWord);
    return word < bits_.size() && (bits_[word] >> ((position - 1) % kBitsPerWord) & 1) != 0;
}

void SqliteRowMarks::countBlocks() const
{
    const size_t blocks = (bits_.size() + kBlockWords - 1) / kBlockWords;
    before_.resize(blocks);
    for (size_t block = countedBlocks_; block < blocks; ++block) {
        int64_t count = block == 0 ? 0 : before_[block - 1];
        if (block > 0) {
            const size_t end = block * kBlockWords;
            for (size_t word = end - kBlockWords; word < end; ++word)
                count += std::popcount(bits_[word]);
        }
        before_[block] = count;
    }
    countedBlocks_ = blocks;
}

int64_t SqliteRowMarks::nthMarked(int64_t n) const
{
    if (n < 1 || n > count_)
        return 0;
    countBlocks();
    // The last block with fewer than n marks before it holds the n-th.
    const auto after = std::lower_bound(before_.begin(), before_.end(), n);
    // With before_ = {0, 3, 7} and n = 5 the search lands on index 2, so block 1 holds the mark
    // and left is 2. The first entry is 0 and n at least 1, so the subtraction cannot go below
    // block 0.
    const size_t block = static_cast<size_t>(after - before_.begin()) - 1;
    int64_t left = n - before_[block];
    for (size_t word = block * kBlockWords; word < bits_.size(); ++word) {
        uint64_t bits = bits_[word];
        const int64_t here = std::popcount(bits);
        if (left > here) {
            left -= here;
            continue;
        }
        for (; left > 1; --left)
            bits &= bits - 1; // drops the lowest mark
        return int64_t(word) * kBitsPerWord + std::countr_zero(bits) + 1;
    }
    return 0;
}

int64_t SqliteRowMarks::nextMarked(int64_t position) const
{
    position = std::max<int64_t>(position, 1);
    auto word = static_cast<size_t>((position - 1) / kBitsPerWord);
    // For position 67 the mask clears bits 0 and 1 of word 1, which are positions 65 and 66.
    if (word >= bits_.size())
        return 0;
    // The marks at and after the position in its word.
    uint64_t bits = bits_[word] & (~uint64_t(0) << ((position - 1) % kBitsPerWord));
    while (bits == 0) {
        if (++word >= bits_.size())
            return 0;
        bits = bits_[word];
    }
    return int64_t(word) * kBitsPerWord + std::countr_zero(bits) + 1;
}

int registerMarkedFunction(sqlite3* db, const SqliteRowMarks* marks)
{
    // Not deterministic: the marks change between statements, and a
    // statement prepared earlier must not reuse an answer.
    return sqlite3_create_function_v2(db, kMarkedFunctionName, 1, SQLITE_UTF8, const_cast<SqliteRowMarks*>(marks),
                                      markedFunction, nullptr, nullptr, nullptr);
}

} // namespace bso::parsers
