// What a filter field says, read into the rule of its column.
//
// A field takes `>100`, `>=100`, `<100`, `<=100`, `=text` (the whole cell,
// exactly), `!=text`, `100..200` (both ends included), `~pattern` (RE2),
// `empty`, `!empty`, or plain text, which a cell contains. What is
// compared depends on the column: on a column of numbers, numbers (with a
// decimal comma where the column writes one, NaN refused); where the value
// is an ISO 8601 date, the dates that cells start with; otherwise texts, in
// the order the view sorts text by. Contains and patterns follow the
// search's case rule.
//
// A condition is read against the column as the view types it, so the same
// text may be a number on one column and a text on another. What cannot be
// read (`>abc` on numbers, a bad pattern, a text longer than the most a
// condition takes) is refused with a reason for the person who typed it;
// the pattern is only checked when the rule's matcher is made
// (RowMatcher::create), which says RE2's reason.
#pragma once

#include "core/Result.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"
#include "core/TextOrder.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace bso::core {

// How the conditions of one column are read.
struct ConditionColumn {
    int index = 0;
    ColumnMeta meta;
    // The search's case rule, for contains and patterns.
    bool matchCase = false;
    // The order texts compare in.
    TextOrder textOrder = TextOrder::Natural;
};

// The longest condition text a field takes; an exact value may be as long
// as RowMatcher takes one.
constexpr size_t kMaxConditionBytes = RowMatcher::kMaxExactBytes + 16;

// The rule `text` says for the column, or why it cannot be read
// (InvalidInput). A text of only spaces says nothing: InvalidInput too.
Result<MatchRules> readCondition(std::string_view text, const ConditionColumn& column);

// Whether a column's values compare as numbers.
bool comparesNumbers(const ColumnMeta& column);

} // namespace bso::core
