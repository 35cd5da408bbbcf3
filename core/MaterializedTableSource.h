// The source form of a table already held in memory: every page request
// answers with the whole table.
#pragma once

#include "core/ITableSource.h"

namespace bso::core {

class MaterializedTableSource final : public ITableSource, public IPositionPaging {
public:
    // Throws std::invalid_argument("Table data is required") when data is null.
    explicit MaterializedTableSource(std::shared_ptr<const TableData> data);

    const std::vector<ColumnMeta>& columns() const override;
    std::optional<int64_t> rowCount() const override;
    void setKnownTotal(int64_t total) override;

    PageResult first(int pageRows) override;
    PageResult next(const PageToken& token, int pageRows) override;
    PageResult prev(const PageToken& token, int pageRows) override;
    PageResult last(int pageRows, std::optional<int64_t> knownTotal) override;
    PageResult pageAt(int64_t firstRow, int pageRows) override;

    bool canSort() const override { return false; }
    bool canRefetch() const override { return false; }
    SortResult sort(size_t column, bool ascending, std::function<bool()> cancelCheck) override;
    RefetchResult refetch(const RefetchKey& key) override;
    SourceCapabilities capabilities() override;

private:
    PageResult wholeTable() const;

    std::shared_ptr<const TableData> table_;
    std::optional<int64_t> knownTotal_;
};

} // namespace bso::core
