// The size bound of a clipboard copy and the UTF-8 length estimate it is
// measured with.
#pragma once

#include <QStringView>

#include <cstdint>

namespace bso::ui {

inline constexpr int64_t kCopyBudgetBytes = 64LL * 1024 * 1024;
// The error text of a refetch answer whose worker ran over its own budget.
inline constexpr const char* kCopyBudgetExceededError = "Copy budget exceeded (64 MiB)";

// UTF-8 bytes the text will take, counted per UTF-16 unit: 1 below U+0080,
// 2 below U+0800, 3 above (a surrogate pair counts 6, an overestimate).
int64_t estimatedUtf8Length(QStringView text);

} // namespace bso::ui
