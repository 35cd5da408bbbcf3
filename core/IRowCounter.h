// Counts the rows of one table on a connection of its own, so that a slow
// count never delays page reads. Used from one thread at a time.
#pragma once

#include "core/Failure.h"

#include <cstdint>
#include <functional>
#include <string>

namespace bso::core {

struct CountResult {
    bool ok = false;
    FailureKind failure = FailureKind::None;
    std::string error;
    int64_t total = 0;
};

class IRowCounter {
public:
    virtual ~IRowCounter() = default;

    // Counts the rows of `table` in the file at `path` (both UTF-8).
    // `cancelled` is polled while the count runs; true stops it with a
    // Cancelled result. `beforeRun`, when set, runs once the count is ready
    // to start and before it runs.
    virtual CountResult count(const std::string& path, const std::string& table,
                              const std::function<bool()>& cancelled, const std::function<void()>& beforeRun) = 0;
    // Lets go of whatever the last count opened.
    virtual void close() = 0;
};

} // namespace bso::core
