// The byte budgets that bound what one request may read or produce. Each is
// named once here; every layer that enforces one refers to it.
#pragma once

#include <cstdint>

namespace bso::core {

// The full text of one copy: what a refetch batch may read again, what a
// single refetched row may hold, and what the clipboard text may reach.
inline constexpr uint64_t kCopyBudgetBytes = 64ull * 1024 * 1024;
inline constexpr int kCopyBudgetMiB = static_cast<int>(kCopyBudgetBytes / (1024 * 1024));
// The text of a refetch answer that ran over the copy budget.
inline constexpr const char* kCopyBudgetExceededText = "Copy budget exceeded (64 MiB)";

// What a cell's detail shows of a BLOB: its first bytes, read without the
// rest of it.
inline constexpr uint64_t kBlobPreviewBytes = 4096;

// A file read whole by its parser; anything larger is paged instead.
inline constexpr uint64_t kWholeFileParseBytes = 64ull * 1024 * 1024;

} // namespace bso::core
