// The dump's column profile: --profile after every other action, its JSON
// for each kind of column, the same for a CSV file and a table of the same
// data, and a click on a common value or a bar that filters the view.
#include "DumpRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using hosttest::dump;
using hosttest::DumpRun;

constexpr int kRows = 1200;
const char* const kCities[] = {"Lyon", "Oslo", "Porto", "Zürich"};

// Row i (1-based): i; a city, Lyon on every other row; an amount i % 100
// with a decimal comma ("12,5"), empty on every 50th row; a day of 2024,
// month i % 12 + 1.
struct Row {
    int id;
    QString city;
    QString amount;
    QString day;
};

Row rowOf(int i)
{
    Row row {i, i % 2 == 0 ? "Lyon" : kCities[1 + i % 3], QString(), QString()};
    if (i % 50 != 0)
        row.amount = QString::number(i % 100) + ",5";
    row.day = QString("2024-%1-%2").arg(i % 12 + 1, 2, 10, QChar('0')).arg(i % 28 + 1, 2, 10, QChar('0'));
    return row;
}

QString writeCsv(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("rows.csv"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("id;city;amount;day\n");
    for (int i = 1; i <= kRows; ++i) {
        const Row row = rowOf(i);
        file.write(QString("%1;%2;%3;%4\n").arg(row.id).arg(row.city, row.amount, row.day).toUtf8());
    }
    return file.fileName();
}

// The same rows as a table, the amounts as reals and NULL where empty.
QString writeDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("rows.db");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    QString sql = "CREATE TABLE t(id INTEGER, city TEXT, amount REAL, day TEXT); BEGIN;";
    for (int i = 1; i <= kRows; ++i) {
        const Row row = rowOf(i);
        const QString amount = row.amount.isEmpty() ? "NULL" : QString(row.amount).replace(',', '.');
        sql += QString("INSERT INTO t VALUES(%1,'%2',%3,'%4');").arg(row.id).arg(row.city, amount, row.day);
    }
    EXPECT_EQ(sqlite3_exec(db, (sql + "COMMIT;").toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
}

QJsonObject profileOf(const QStringList& args)
{
    const DumpRun run = dump(args);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    return run.json["profile"].toObject();
}

TEST(PreviewDumpProfile, EachKindOfColumnHasItsFields)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);

    const QJsonObject id = profileOf({"--profile", "id", "--wait-profile", csv});
    EXPECT_EQ(id["scope"].toString(), "file");
    EXPECT_TRUE(id["complete"].toBool());
    EXPECT_EQ(id["kind"].toString(), "number");
    EXPECT_EQ(id["rows"].toInt(), kRows);
    EXPECT_EQ(id["distinct"].toInt(), kRows);
    EXPECT_EQ(id["min"].toDouble(), 1);
    EXPECT_EQ(id["max"].toDouble(), kRows);
    EXPECT_EQ(id["mean"].toDouble(), (kRows + 1) / 2.0);
    EXPECT_EQ(id["sum"].toDouble(), kRows * (kRows + 1) / 2.0);
    EXPECT_EQ(id["quantiles"].toObject()["p50"].toDouble(), (kRows + 1) / 2.0);
    EXPECT_EQ(id["quantiles"].toObject()["p25"].toDouble(), 0.25 * (kRows - 1) + 1);
    int binned = 0;
    for (const QJsonValue& bin : id["histogram"].toArray())
        binned += bin.toArray()[2].toInt();
    EXPECT_EQ(binned, kRows);
    // Ties at the end of the most common values go in the sort order.
    EXPECT_EQ(id["top"].toArray()[0].toArray()[0].toString(), "1");
    EXPECT_EQ(id["other"].toInt(), kRows - 10);

    const QJsonObject amount = profileOf({"--profile", "amount", "--wait-profile", csv});
    EXPECT_EQ(amount["kind"].toString(), "number") << "decimal commas";
    EXPECT_EQ(amount["empty"].toInt(), kRows / 50);
    EXPECT_EQ(amount["max"].toDouble(), 99.5);
    EXPECT_EQ(amount["notNumbers"].toInt(), 0);

    const QJsonObject city = profileOf({"--profile", "city", "--wait-profile", csv});
    EXPECT_EQ(city["kind"].toString(), "text");
    EXPECT_EQ(city["distinct"].toInt(), 4);
    EXPECT_EQ(city["top"].toArray()[0].toArray(), (QJsonArray {"Lyon", kRows / 2}));
    EXPECT_EQ(city["min"].toString(), "Lyon");
    EXPECT_EQ(city["max"].toString(), "Zürich");
    EXPECT_EQ(city["minLength"].toInt(), 4);
    EXPECT_EQ(city["maxLength"].toInt(), 6) << "characters, not bytes";

    const QJsonObject day = profileOf({"--profile", "day", "--wait-profile", csv});
    EXPECT_EQ(day["kind"].toString(), "date");
    EXPECT_EQ(day["min"].toString(), "2024-01-01");
    const QJsonArray months = day["histogram"].toArray();
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[0].toArray(), (QJsonArray {"2024-01-01", "2024-02-01", kRows / 12}));

    // A column that is not there is refused.
    const DumpRun none = dump({"--profile", "nope", csv});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.stderrText.contains("no column \"nope\"")) << qPrintable(none.stderrText);
}

TEST(PreviewDumpProfile, AFileAndATableOfTheSameDataProfileTheSame)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);
    const QString db = writeDatabase(dir);
    for (const char* column : {"id", "city", "amount", "day"}) {
        QJsonObject fromFile = profileOf({"--profile", column, "--wait-profile", csv});
        const QJsonObject fromTable = profileOf({"--profile", column, "--wait-profile", db});
        // The file's empty cells are the table's NULLs, and its decimal
        // commas the table's points.
        const QJsonValue empty = fromFile["empty"];
        fromFile["empty"] = fromFile["nulls"];
        fromFile["nulls"] = empty;
        if (QString(column) == "amount") {
            QJsonArray top;
            for (const QJsonValue& value : fromFile["top"].toArray())
                top.append(QJsonArray {value.toArray()[0].toString().replace(',', '.'), value.toArray()[1]});
            fromFile["top"] = top;
        }
        EXPECT_EQ(fromFile, fromTable) << column;
    }
}

TEST(PreviewDumpProfile, ProfilesTheViewTheActionsLeaveAndFiltersByAClick)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);
    // The profile runs after the search whatever their order.
    const DumpRun run = dump({"--profile", "city", "--wait-profile", "--search", "Oslo", "--wait-search", csv});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    const QJsonObject city = run.json["profile"].toObject();
    EXPECT_EQ(city["scope"].toString(), "view");
    EXPECT_EQ(city["rows"].toInt(), run.json["total"].toInt());
    EXPECT_EQ(city["distinct"].toInt(), 1);

    // A click on the most common value: the rows whose cell is exactly it.
    const DumpRun value = dump({"--profile", "city", "--profile-value", "0", csv});
    ASSERT_EQ(value.exitCode, 0) << qPrintable(value.stderrText);
    EXPECT_EQ(value.json["total"].toInt(), kRows / 2);
    // The click fills the column's field of the filter row.
    EXPECT_EQ(value.json["filters"].toArray().at(0).toObject()["condition"].toString(), "=Lyon");
    for (const QJsonValue& row : value.json["rows"].toArray())
        ASSERT_EQ(row.toArray()[1].toString(), "Lyon");

    // A click on a month's bar: the rows of that month.
    const DumpRun month = dump({"--profile", "day", "--profile-bin", "2", "--wait-search", csv});
    ASSERT_EQ(month.exitCode, 0) << qPrintable(month.stderrText);
    EXPECT_EQ(month.json["total"].toInt(), kRows / 12);
    for (const QJsonValue& row : month.json["rows"].toArray())
        ASSERT_TRUE(row.toArray()[3].toString().startsWith("2024-03-")) << qPrintable(row.toArray()[3].toString());
}

} // namespace
