/*
 * Creates the input files of the worker tests on demand and hands out their paths, all inside one
 * temporary folder. The two CSV files and the database go through generated(), which writes a file
 * on first request and then returns the existing one. Tests share those files and must leave them
 * unchanged. freshPath() writes nothing and only makes sure that its name is free. A file that
 * cannot be opened or an SQL statement that fails ends in a std::runtime_error.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace bso::workers::test {

namespace {

QTemporaryDir& folder()
{
    // Created on first use and kept until the program exits, when QTemporaryDir removes the folder
    // with its files.
    static QTemporaryDir dir;
    return dir;
}

void writeCsv(const QString& path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray text = "id,name,amount,padding\n";
    const QByteArray padding(40, 'p');
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(i) + ",item " + QByteArray::number(i) + "," + QByteArray::number(3 * i) + ","
            + padding + "\n";
    file.write(text);
}

void exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocates the message, so it is copied before being freed and the exception keeps
        // its own text.
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

// A WITH clause to put before a SELECT from c: series(3) yields i = 1, 2, 3. The starting row is
// always there, so even 0 gives one row.
std::string series(int rows)
{
    return "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(rows)
        + ") ";
}

void writeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path.toStdString());
    // One transaction around all statements, so the database is committed once.
    exec(db, "BEGIN");
    exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, amount INTEGER, note TEXT)");
    // zeroblob(2500) becomes 5000 "0" characters in hex, and replace turns them into "x". The
    // amounts are deliberately out of id order: id 27 gets 999 and id 28 gets 36.
    exec(db, "INSERT INTO items " + series(kItemRows) + "SELECT i, 'item ' || i, (i * 37) % 1000, CASE WHEN i = "
                 + std::to_string(kLongNoteId) + " THEN replace(hex(zeroblob(" + std::to_string(kLongNoteBytes / 2)
                 + ")), '0', 'x') ELSE 'note ' || i END FROM c");
    // Inside a quoted SQL name a double quote is written twice, so the table is called we"ird
    // table.
    exec(db, "CREATE TABLE \"we\"\"ird table\"(v INTEGER)");
    exec(db, "INSERT INTO \"we\"\"ird table\" " + series(kQuotedTableRows) + "SELECT i FROM c");
    exec(db, "CREATE TABLE numbers(n INTEGER)");
    exec(db, "INSERT INTO numbers " + series(kBusyRows) + "SELECT i FROM c");
    exec(db, "CREATE VIEW busy_numbers AS SELECT n FROM numbers WHERE n >= 0");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

QString generated(const QString& fileName, void (*write)(const QString&))
{
    const QString path = folder().filePath(fileName);
    if (!QFile::exists(path))
        write(path);
    return path;
}

} // namespace

QString bigCsvPath()
{
    return generated("big.csv", [](const QString& path) { writeCsv(path, kBigCsvRows); });
}

QString smallCsvPath()
{
    return generated("small.csv", [](const QString& path) { writeCsv(path, kSmallCsvRows); });
}

QString databasePath()
{
    return generated("test.sqlite", writeDatabase);
}

QString freshPath(const QString& fileName)
{
    // A test run again in the same process (--gtest_repeat) finds its file
    // of the run before.
    const QString path = folder().filePath(fileName);
    QFile::remove(path);
    return path;
}

} // namespace bso::workers::test
