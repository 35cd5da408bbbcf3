// Small tables for the widget tests.
#pragma once

#include "core/TableRecords.h"

#include <QApplication>
#include <QModelIndex>
#include <QPoint>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace bso::ui::test {

using core::ColumnMeta;
using core::ColumnType;
using core::TableData;

// A table with the numeric cache filled for its Integer and Float columns:
// NaN for empty cells and cells that are not entirely a number.
inline std::shared_ptr<TableData> makeTable(std::vector<ColumnMeta> columns, std::vector<std::vector<std::string>> rows)
{
    auto table = std::make_shared<TableData>();
    table->columns = std::move(columns);
    table->rows = std::move(rows);
    table->totalRows = table->rows.size();
    for (size_t c = 0; c < table->columns.size(); ++c) {
        const ColumnType type = table->columns[c].type;
        if (type != ColumnType::Integer && type != ColumnType::Float)
            continue;
        auto& values = table->numeric.byColumn[static_cast<int32_t>(c)];
        for (const auto& row : table->rows) {
            const std::string& cell = row[c];
            char* end = nullptr;
            const double v = cell.empty() ? 0 : std::strtod(cell.c_str(), &end);
            values.push_back(cell.empty() || *end ? std::numeric_limits<double>::quiet_NaN() : v);
        }
    }
    return table;
}

// n rows of string columns "c0".."c<k-1>" with cells "r<row>c<col>".
inline std::shared_ptr<TableData> makeGrid(int rows, int columns)
{
    std::vector<ColumnMeta> cols;
    for (int c = 0; c < columns; ++c)
        cols.push_back({"c" + std::to_string(c), ColumnType::String});
    std::vector<std::vector<std::string>> cells(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            cells[static_cast<size_t>(r)].push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    return makeTable(std::move(cols), std::move(cells));
}

} // namespace bso::ui::test
