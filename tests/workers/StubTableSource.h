// A table source that answers every operation with nothing: fakes derive from
// it and override only the operations their test is about.
#pragma once

#include "core/ITableSource.h"

namespace bso::workers::test {

class StubTableSource : public core::ITableSource {
public:
    explicit StubTableSource(std::vector<core::ColumnMeta> columns) : cols(std::move(columns)) {}

    const std::vector<core::ColumnMeta>& columns() const override { return cols; }
    std::optional<int64_t> rowCount() const override { return std::nullopt; }
    void setKnownTotal(int64_t) override {}
    core::PageResult first(int) override { return {}; }
    core::PageResult next(const core::PageToken&, int) override { return {}; }
    core::PageResult prev(const core::PageToken&, int) override { return {}; }
    core::PageResult last(int, std::optional<int64_t>) override { return {}; }
    bool canSort() const override { return false; }
    bool canRefetch() const override { return false; }
    core::SortResult sort(size_t, bool, std::function<bool()>) override { return {}; }
    core::RefetchResult refetch(const core::RefetchKey&) override { return {}; }

private:
    std::vector<core::ColumnMeta> cols;
};

} // namespace bso::workers::test
