// The plain records every subsystem exchanges: columns, tables of text cells
// with their numeric side cache, parse results, pages and their cursors,
// refetch keys and results, sort outcomes, indexing progress and parse input.
// Every failed result carries its FailureKind beside the text.
#pragma once

#include "core/Failure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace bso::core {

enum class ColumnType : int32_t { String = 0, Integer = 1, Float = 2, Boolean = 3 };

struct ColumnMeta {
    std::string name;
    ColumnType type = ColumnType::String;
    // A numeric column whose numbers are written with a decimal comma
    // ("1,5"), as in files separated by semicolons.
    bool decimalComma = false;
};

// One double per row for each Integer or Float column; NaN where a cell is
// empty or does not convert completely.
struct NumericCache {
    std::unordered_map<int32_t, std::vector<double>> byColumn;
};

struct TableData {
    std::vector<ColumnMeta> columns;
    std::vector<std::vector<std::string>> rows;
    uint64_t totalRows = 0;
    bool truncated = false;
    NumericCache numeric;
    // The cells that hold no value (SQL NULL), whose text in rows is empty:
    // for each row, one flag per column. A row without NULLs may have no
    // flags, and a table whose source has no NULLs no rows of flags at all.
    std::vector<std::vector<bool>> nulls;

    bool isNull(size_t row, size_t column) const
    {
        return row < nulls.size() && column < nulls[row].size() && nulls[row][column];
    }
};

// What a database lists: its tables, then its views.
enum class TableKind : int32_t { Table = 0, View = 1 };

struct TableParseResult {
    std::shared_ptr<TableData> table;
    std::vector<std::string> tables;
    // Parallel to tables; a parser that lists no views may leave it empty.
    std::vector<TableKind> tableKinds;
    std::vector<std::string> tableNotes;
    std::vector<std::string> tableSummaries;
    bool ok = false;
    std::string error;
    std::string warning;
    std::string formatName;
    std::string libraryCredit;
    int64_t fileBytes = 0;
    int64_t parseMs = 0;
};

struct PageToken {
    int64_t firstKey = 0;
    int64_t lastKey = 0;
    int64_t rowOffset = 0;
    bool valid = false;
};

using KeyValue = std::variant<std::monostate, int64_t, double, std::string, std::vector<unsigned char>>;

struct RefetchKey {
    std::optional<int64_t> rowid;
    std::vector<KeyValue> keyValues;
    std::optional<int64_t> ordinal;
    std::vector<int> columns;
};

struct RefetchResult {
    bool ok = false;
    FailureKind failure = FailureKind::None;
    std::string error;
    std::vector<int> columns;
    std::vector<std::string> values;
};

struct PageResult {
    bool ok = false;
    FailureKind failure = FailureKind::None;
    std::string error;
    std::shared_ptr<const TableData> data;
    // For each row, its 1-based data-row number in the file's natural order;
    // empty when the source does not know them.
    std::vector<int64_t> rowNumbers;
    std::vector<RefetchKey> keys;
    std::vector<std::vector<bool>> clamped;
    PageToken token;
    bool hasMore = false;
};

// What one cell holds, read on its own for a detail view.
enum class CellValueKind : int32_t { Text = 0, Null = 1, Blob = 2 };

struct CellContent {
    bool ok = false;
    FailureKind failure = FailureKind::None;
    std::string error;
    CellValueKind kind = CellValueKind::Text;
    // Text: the whole text (UTF-8). Blob: its first bytes, no more than were
    // asked for. Null: empty.
    std::string content;
    // Blob: its whole size in bytes.
    uint64_t blobBytes = 0;
};

// How far a whole-file search has got.
struct SearchProgress {
    uint64_t matches = 0;
    // The part of the file or table looked at, 0 to 1.
    double scanned = 0;
    // The search has ended: it looked at everything, or it was stopped and
    // the view keeps the rows found until then.
    bool complete = false;
    bool stopped = false;
    FailureKind failure = FailureKind::None;
    std::string error;
};

// The outcome of sorting a source; converts to true on success.
struct SortResult {
    bool ok = false;
    FailureKind failure = FailureKind::None;
    std::string error;

    explicit operator bool() const { return ok; }
};

struct IndexProgress {
    uint64_t recordsIndexed = 0;
    uint64_t bytesScanned = 0;
    bool complete = false;
    FailureKind failure = FailureKind::None;
    std::string error;
};

// A source read its file one way when it opened and found, further in, that
// the file is written another way: from then on it reads it so.
struct ReadingChange {
    enum class Kind : int32_t {
        // The file's quotes do not follow CSV quoting: they are read as
        // ordinary text.
        QuotesAsText = 0,
    };
    Kind kind = Kind::QuotesAsText;
    // The 1-based data row (in the new reading) where the reason lies.
    int64_t row = 0;

    bool operator==(const ReadingChange&) const = default;
};

enum class IndexReadiness : int32_t { Ready = 0, Pending = 1, OutOfRange = 2, Failed = 3 };

enum class ParseInputKind : int32_t { Bytes = 0, Path = 1 };

// Views only: the caller keeps the memory alive for the duration of a parse.
struct ParseInput {
    std::string_view bytes;
    std::string_view path;
    std::string_view tableName;
};

} // namespace bso::core
