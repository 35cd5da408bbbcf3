#include "parsers/sqlite/InterruptHandle.h"

#include <sqlite3.h>

namespace bso::parsers {

void InterruptHandle::setDb(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(mutex_);
    db_ = db;
}

uint64_t InterruptHandle::interrupt()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter_;
    // sqlite3_interrupt is safe from any thread on a live connection; the lock
    // keeps the connection live for the duration of the call.
    if (db_)
        sqlite3_interrupt(db_);
    return counter_;
}

uint64_t InterruptHandle::sequence() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counter_;
}

} // namespace bso::parsers
