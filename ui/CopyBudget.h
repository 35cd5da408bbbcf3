// The size bound of a clipboard copy and the UTF-8 length estimate it is
// measured with.
#pragma once

#include "core/Budgets.h"

#include <QStringView>

#include <cstdint>

namespace bso::ui {

inline constexpr int64_t kCopyBudgetBytes = static_cast<int64_t>(core::kCopyBudgetBytes);

// UTF-8 bytes the text will take, counted per UTF-16 unit: 1 below U+0080,
// 2 below U+0800, 3 above (a surrogate pair counts 6, an overestimate).
int64_t estimatedUtf8Length(QStringView text);

} // namespace bso::ui
