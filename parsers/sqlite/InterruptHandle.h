// Lets another thread abort the statement a connection is running.
//
// The owner of a connection records it here before running any statement and
// clears it before closing the connection. Any thread may call interrupt() at
// any time: the counter moves, and the recorded connection (if any) gets
// sqlite3_interrupt. The mutex makes sure sqlite3_interrupt never reaches a
// connection that is being closed or already closed.
#pragma once

#include <cstdint>
#include <mutex>

struct sqlite3;

namespace bso::parsers {

class InterruptHandle {
public:
    InterruptHandle() = default;
    InterruptHandle(const InterruptHandle&) = delete;
    InterruptHandle& operator=(const InterruptHandle&) = delete;

    // The connection to interrupt; not owned. Null means none is open.
    void setDb(sqlite3* db);
    void clear() { setDb(nullptr); }

    // Counts the interrupt and stops the recorded connection's running
    // statement. Returns the new count.
    uint64_t interrupt();
    // Interrupts issued so far. An operation that read this before it started
    // treats a larger value as an interrupt aimed at it.
    uint64_t sequence() const;

private:
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    uint64_t counter_ = 0;
};

} // namespace bso::parsers
