// Errors as values inside the engines: a function that can fail returns a
// Failure (kind None: it worked) or, when it also makes something, a
// Result<T> that holds either the value or the Failure. The caller decides on
// the kind; the text is for people.
//
// The result records the interfaces hand out (PageResult, SortResult, …)
// keep their `ok`, `failure` and `error` fields. They are filled from a
// Failure by failedRecord and read back by failureOf, the one place where
// the three are made to agree: a failed record always has a kind (Io when
// the code that failed named none), and a record whose `ok` is false (or,
// without `ok`, whose text is set) is a failure whatever its kind says.
#pragma once

#include "core/Failure.h"

#include <optional>
#include <string>
#include <utility>

namespace bso::core {

// A failure that is one: a kind of None becomes Io.
inline Failure asFailure(Failure failure)
{
    if (!failure.failed())
        failure.kind = FailureKind::Io;
    return failure;
}

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(asFailure(std::move(failure))) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    // Only when !ok().
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

// A result record that says `failure`.
template <typename Record>
Record failedRecord(Failure failure)
{
    failure = asFailure(std::move(failure));
    Record record;
    if constexpr (requires { record.ok; })
        record.ok = false;
    record.failure = failure.kind;
    record.error = std::move(failure.text);
    return record;
}

template <typename Record>
Record failedRecord(FailureKind kind, std::string text)
{
    return failedRecord<Record>(Failure{kind, std::move(text)});
}

// What a result record says of its failure: kind None when it worked. A
// record without `ok` (a progress report) failed when it has a kind or a text.
template <typename Record>
Failure failureOf(const Record& record)
{
    bool failed = record.failure != FailureKind::None;
    if constexpr (requires { record.ok; })
        failed = failed || !record.ok;
    else
        failed = failed || !record.error.empty();
    if (!failed)
        return {};
    return asFailure({record.failure, record.error});
}

} // namespace bso::core
