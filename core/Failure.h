// What kind of failure a page read, a refetch, a sort or a count met. The
// text beside it is for people; every decision is taken on the kind.
#pragma once

#include <cstdint>
#include <string>

namespace bso::core {

enum class FailureKind : int32_t {
    None = 0,
    // A newer request, an interrupt or the end of the view stopped the work.
    Cancelled = 1,
    // The work would have produced more than its byte budget allows.
    OverBudget = 2,
    // The file or table is no longer what it was when it was opened.
    SourceChanged = 3,
    // Reading failed: the operating system or the engine reported an error.
    Io = 4,
    // The request itself cannot be served (bad token, column, key or range).
    InvalidInput = 5,
};

// A failure's kind with its text, for results that carry nothing else.
struct Failure {
    FailureKind kind = FailureKind::None;
    std::string text;

    bool failed() const { return kind != FailureKind::None; }
};

} // namespace bso::core
