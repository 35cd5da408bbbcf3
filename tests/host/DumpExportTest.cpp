// The dump's --export: the view the other actions leave (conditions, sort)
// saved whole in the format asked for, reported in the JSON's export; and
// every refusal exits 1 with its reason, the target and folder untouched.
#include "DumpRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using hosttest::dump;
using hosttest::DumpRun;

// Amounts run from 10 to 9,000, so amount>5000 keeps rows 501 to 900. Of these city=Lyon keeps the
// multiples of 3, which leaves 134 rows to save.
constexpr int kRows = 900;

// Row i (1-based): an amount of 10·i, a city (Lyon on every third row) and
// a note with a comma, a quote and a line break on every fifth.
QString writeCsv(const QTemporaryDir& dir)
{
    QFile file(dir.filePath("sales.csv"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("amount,city,note\n");
    const char* const cities[] = {"Lyon", "Oslo", "Porto"};
    for (int i = 1; i <= kRows; ++i) {
        // The quoted note is one field with the value a, "b", a line break and c. Its quotes are
        // doubled as CSV asks, and its row spans two lines of the file.
        const QString note = i % 5 == 0 ? QStringLiteral("\"a, \"\"b\"\"\nc\"") : QStringLiteral("plain");
        file.write(QString("%1,%2,%3\n").arg(i * 10).arg(cities[i % 3]).arg(note).toUtf8());
    }
    return file.fileName();
}

// A file that cannot be opened reads as empty, so a save that left no file fails the comparison
// with the expected bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PreviewDumpExport, ExportSavesTheFilteredSortedViewInTheFormatAsked)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);
    // The rows kept, by amount descending.
    QByteArray expectedCsv = "amount,city,note\n";
    // Starts without a header line because the TSV case runs with --export-no-header.
    QByteArray expectedTsv;
    int kept = 0;
    // Walking down from the last row gives the order of amount:desc directly, since the amounts
    // grow with i and none repeats.
    for (int i = kRows; i >= 1; --i) {
        if (i * 10 <= 5000 || i % 3 != 0)
            continue;
        ++kept;
        const bool odd = i % 5 == 0;
        expectedCsv += QString("%1,Lyon,%2\n").arg(i * 10).arg(odd ? "\"a, \"\"b\"\"\nc\"" : "plain").toUtf8();
        // TSV carries the same value without quoting, its line break written as a backslash and an
        // n, where CSV keeps the break inside a quoted field.
        expectedTsv += QString("%1\tLyon\t%2\n").arg(i * 10).arg(odd ? "a, \"b\"\\nc" : "plain").toUtf8();
    }
    const struct {
        QStringList options;
        QString file;
        const char* format;
        QByteArray expected;
    } cases[] = {
        {{}, "out.csv", "csv", expectedCsv},
        {{"--export-format", "tsv", "--export-no-header"}, "out.txt", "tsv", expectedTsv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString target = dir.filePath(c.file);
        const DumpRun run = dump(QStringList {"--where", "amount>5000", "--where", "city=Lyon", "--wait-search",
                                              "--sort", "amount:desc", "--export", target}
                                 + c.options + QStringList {csv});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
        const QJsonObject save = run.json["export"].toObject();
        EXPECT_EQ(save["path"].toString(), target);
        EXPECT_EQ(save["format"].toString(), c.format);
        EXPECT_EQ(save["rows"].toInt(), kept);
        EXPECT_TRUE(save["complete"].toBool());
        EXPECT_TRUE(save["error"].isNull());
        EXPECT_EQ(readAll(target), c.expected);
    }
}

TEST(PreviewDumpExport, ARefusedSaveExitsWithItsReasonAndTouchesNothing)
{
    QTemporaryDir dir;
    const QString csv = writeCsv(dir);
    const QString existing = dir.filePath("keep.csv");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("before");
    file.close();
    const QByteArray viewed = readAll(csv);
    // Taken once all the files exist and with hidden entries included, so that a temporary file
    // left behind by a refused save would show as a difference.
    const QStringList listing = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // Each target is refused for a reason of its own. The folder case names a valid format so that
    // the folder is what stops it, and the "xml" case aims at keep.csv, whose text would be lost
    // if the save went ahead.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"--export", csv}, "open in the viewer"},
        {{"--export", dir.filePath("missing/out.csv")}, "does not exist"},
        {{"--export", dir.path(), "--export-format", "csv"}, "is a folder"},
        {{"--export", existing, "--export-format", "xml"}, "Unknown format"},
        {{"--export", dir.filePath("out.data")}, "extension names none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const DumpRun run = dump(c.arguments + QStringList {csv});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.stderrText.contains(c.says)) << qPrintable(run.stderrText);
        EXPECT_EQ(readAll(existing), "before");
        EXPECT_EQ(readAll(csv), viewed);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listing);
    }
}

} // namespace
