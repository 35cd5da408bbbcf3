// The dump's --where: each condition typed into its column's field of the
// filter row, the rows that meet them all, and the JSON's filters with the
// one that was refused and why.
#include "DumpRun.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using hosttest::dump;
using hosttest::DumpRun;

constexpr int kRows = 900;
const char* const kCities[] = {"Lyon", "Oslo", "Porto"};

// Row i (1-based): an amount of 10·i, a city (Lyon on every third row),
// and a count of i % 7.
QString writeCsv(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("sales.csv"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("amount,city,count\n");
    for (int i = 1; i <= kRows; ++i)
        file.write(QString("%1,%2,%3\n").arg(i * 10).arg(kCities[i % 3]).arg(i % 7).toUtf8());
    return file.fileName();
}

TEST(PreviewDumpFilter, WhereFiltersByEveryValidConditionAndListsTheRefusedOne)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);
    const DumpRun run = dump({"--where", "amount>5000", "--where", "city=Lyon", "--where", "count>abc",
                              "--wait-search", csv});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);

    int expected = 0;
    for (int i = 1; i <= kRows; ++i)
        expected += i * 10 > 5000 && i % 3 == 0;
    EXPECT_EQ(run.json["total"].toInt(), expected);
    const QJsonArray rows = run.json["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    for (const QJsonValue& row : rows) {
        ASSERT_GT(row.toArray()[0].toString().toInt(), 5000);
        ASSERT_EQ(row.toArray()[1].toString(), "Lyon");
    }

    const QJsonArray filters = run.json["filters"].toArray();
    ASSERT_EQ(filters.size(), 3);
    const struct {
        const char* column;
        const char* condition;
        bool valid;
        QJsonValue error;
    } cases[] = {
        {"amount", ">5000", true, QJsonValue::Null},
        {"city", "=Lyon", true, QJsonValue::Null},
        {"count", ">abc", false, "Not a number: abc"},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject filter = filters[i].toObject();
        EXPECT_EQ(filter["column"].toString(), cases[i].column) << i;
        EXPECT_EQ(filter["condition"].toString(), cases[i].condition) << i;
        EXPECT_EQ(filter["valid"].toBool(), cases[i].valid) << i;
        EXPECT_EQ(filter["error"], cases[i].error) << i;
    }
}

TEST(PreviewDumpFilter, WhereNamingNoColumnFails)
{
    QTemporaryDir dir;
    const DumpRun run = dump({"--where", "price>1", writeCsv(dir)});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.stderrText.contains("names no column")) << qPrintable(run.stderrText);
}

} // namespace
