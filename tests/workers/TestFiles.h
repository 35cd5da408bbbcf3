// Files the worker tests read, generated once per test program in a private
// temporary folder: a delimited file large enough to need many index slices,
// a small one that is indexed completely when it opens, and a SQLite database.
#pragma once

#include <QString>

namespace bso::workers::test {

// Data rows of the large delimited file. Row i reads
// "i,item i,3*i,<padding>"; the file is about 3.5 MiB.
constexpr int kBigCsvRows = 50000;
constexpr int kSmallCsvRows = 50;

// Tables of the database: "items" (id INTEGER PRIMARY KEY, name, amount,
// note) with kItemRows rows, where row id kLongNoteId has a 5000-byte note;
// a table named with a double quote in it (kQuotedTableRows rows); and the
// view "busy_numbers" over kBusyRows rows, whose count takes thousands of
// SQLite instructions (a plain table's count is a single one).
constexpr int kItemRows = 1200;
constexpr int kLongNoteId = 7;
constexpr int kLongNoteBytes = 5000;
constexpr int kQuotedTableRows = 321;
constexpr int kBusyRows = 5000;
inline const char* const kQuotedTableName = "we\"ird table";

QString bigCsvPath();
QString smallCsvPath();
QString databasePath();
// A new path in the temporary folder; the file does not exist.
QString freshPath(const QString& fileName);

} // namespace bso::workers::test
