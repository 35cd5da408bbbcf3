// Counts a SQLite table's rows with COUNT(*) on a read-only connection of its
// own. The connection stays open between counts until close().
#pragma once

#include "core/IRowCounter.h"
#include "core/CancelToken.h"

#include <memory>

struct sqlite3;

namespace bso::parsers {

class SqliteRowCounter final : public core::IRowCounter {
public:
    // Triggers of the token stop a running count.
    explicit SqliteRowCounter(std::shared_ptr<core::CancelToken> token);
    ~SqliteRowCounter() override;
    SqliteRowCounter(const SqliteRowCounter&) = delete;
    SqliteRowCounter& operator=(const SqliteRowCounter&) = delete;

    core::CountResult count(const std::string& path, const std::string& table,
                            const std::function<bool()>& cancelled, const std::function<void()>& beforeRun) override;
    void close() override;

private:
    core::CountResult run(const std::string& sql, const std::function<void()>& beforeRun);

    std::shared_ptr<core::CancelToken> token_;
    sqlite3* db_ = nullptr;
};

} // namespace bso::parsers
