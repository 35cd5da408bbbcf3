// brisolo-preview as a host: it refuses what is not a viewer plugin and
// creates a viewer through ours.
#include "host/PluginCheck.h"

#include "DumpRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hosttest::binDir;
using hosttest::dump;
using hosttest::DumpRun;

// Metadata that passes the check. The refusal cases start from a fresh copy and spoil one thing
// each, so the reason returned can be tied to that one change.
QJsonObject goodMeta()
{
    QJsonObject meta{{"name", "Brisolo"}, {"roles", QJsonArray{"viewer"}}, {"formats", QJsonArray{"csv"}}};
    return QJsonObject{{"IID", "vantor.plugin.interface.preview/3"}, {"className", "BSOPlugin"}, {"MetaData", meta}};
}

TEST(PluginCheck, RefusesMetadataThatIsNotAViewerPlugin)
{
    // An empty string means the plugin is accepted; otherwise the function returns the reason for
    // the refusal. Without this check, a function that refused everything could pass the cases
    // below.
    EXPECT_EQ(checkPluginMetaData(goodMeta()), QString());

    struct Case {
        const char* what;
        QJsonObject meta;
        const char* reason;
    };
    QJsonObject wrongIid = goodMeta();
    wrongIid["IID"] = "vantor.plugin.interface.preview/2";
    QJsonObject noRole = goodMeta();
    // toObject() returns a copy, so the changed inner object has to be stored back under
    // "MetaData". Without that the metadata would stay valid and the case would test nothing.
    QJsonObject inner = noRole["MetaData"].toObject();
    inner["roles"] = QJsonArray{"editor"};
    noRole["MetaData"] = inner;
    QJsonObject noFormats = goodMeta();
    // Read again from fresh metadata, because inner still holds the "editor" role of the case
    // before. Reusing it would leave two faults in one case.
    inner = noFormats["MetaData"].toObject();
    inner.remove("formats");
    noFormats["MetaData"] = inner;
    const Case cases[] = {
        {"empty", QJsonObject(), "not a Qt plugin"},
        {"older interface", wrongIid, "interface id"},
        {"no viewer role", noRole, "role"},
        {"no formats", noFormats, "formats"},
    };
    for (const auto& c : cases) {
        const QString why = checkPluginMetaData(c.meta);
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.what << ": " << qPrintable(why);
    }
}

// The outcome of a run without --dump, which has no JSON to read.
struct PreviewRun {
    int exitCode = -1;
    QString stderrText;
};

// Suited to command lines that make the program end by itself. One that opened a window and stayed
// would hold the test for the full 30 seconds.
PreviewRun runPreview(const QStringList& args)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(PreviewHost, RefusesALibraryThatIsNotOurPlugin)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("fake.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    const QString cases[] = {
        binDir() + "/core_tests",   // an ELF file, but no Qt plugin
        text.fileName(),            // not a library at all
        dir.filePath("missing.so"), // nothing there
    };
    // The exit code alone would not show why the program stopped, so the message must also carry
    // the program's prefix and the path of the refused file. That way each of the three cases is
    // known to have failed over its own library.
    for (const QString& plugin : cases) {
        const PreviewRun run = runPreview({"--plugin", plugin});
        EXPECT_EQ(run.exitCode, 1) << qPrintable(plugin);
        EXPECT_TRUE(run.stderrText.contains("brisolo-preview: ")) << qPrintable(run.stderrText);
        EXPECT_TRUE(run.stderrText.contains(plugin)) << qPrintable(run.stderrText);
    }
}

TEST(PreviewHost, CreatesAViewerThroughOurPlugin)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", {"--verbose", "--plugin", binDir() + "/libbrisolo.so"});
    QString err;
    // The viewer keeps running once it is open, so the test cannot wait for an exit. It gathers
    // stderr in up to 300 waits of 100 ms, about 30 seconds, and stops early when the first
    // diagnostic line arrives or the process has ended.
    for (int i = 0; i < 300 && !err.contains("[Brisolo]"); ++i) {
        process.waitForReadyRead(100);
        err += QString::fromLocal8Bit(process.readAllStandardError());
        // Checked after the read, so that what the process wrote before it ended is already in err
        // and can be shown by the failure message.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    EXPECT_TRUE(err.contains("[Brisolo] Brisolo(")) << qPrintable(err);
    // The process is ended by force since nothing here closes its window. The wait that follows
    // lets it finish before the QProcess is destroyed.
    process.kill();
    process.waitForFinished(5000);
}

TEST(PreviewDump, RunsTheActionsInOrderAndPrintsWhatIsShown)
{
    // Two pages forward and one back lead from page 1 to page 2. With 2,500 rows at 500 a page
    // there are 5 pages, and page 2 begins at row 501. The selection counts from 0 on the page
    // shown, so 0,0:1,2 is its first two rows and first three columns.
    const DumpRun run = dump({"--table", "loan history", "--next", "2", "--prev", "1", "--wait-total", "--select",
                              "0,0:1,2", "--copy", "tsv", binDir() + "/samples/library.db"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_TRUE(run.json["ok"].toBool());
    EXPECT_EQ(run.json["currentTable"].toString(), "loan history");
    EXPECT_EQ(run.json["tables"].toArray().size(), 6);
    EXPECT_EQ(run.json["views"].toArray(), QJsonArray({"available_books"})) << "listed after the tables";
    // The view is listed under "tables" as well, in last place, and is one of the 6 names counted
    // there.
    EXPECT_EQ(run.json["tables"].toArray().last().toString(), "available_books");
    EXPECT_EQ(run.json["page"].toInt(), 2);
    EXPECT_EQ(run.json["pages"].toInt(), 5);
    EXPECT_EQ(run.json["total"].toInt(), 2500);
    EXPECT_EQ(run.json["rows"].toArray().size(), 500);
    EXPECT_EQ(run.json["rows"].toArray()[0].toArray()[0].toString(), "501");
    // Two parts for two selected rows also show that the copied text has no line break at its end.
    EXPECT_EQ(run.json["clipboard"].toString().split('\n').size(), 2);
    EXPECT_TRUE(run.json["clipboard"].toString().startsWith("501\t"));
    EXPECT_GE(run.json["firstPageMs"].toDouble(), 0);
}

TEST(PreviewDump, CopiesAsCsvOrWithHeadersAndReadsACellsDetail)
{
    const QString library = binDir() + "/samples/library.db";
    // Reviews: reviewer and a body longer than a page holds, on two rows.
    DumpRun run = dump({"--table", "reviews", "--select", "0,2:1,3", "--copy", "csv", "--detail", "0,4", library});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    // CSV records are parted by CR LF, unlike the plain line feeds of the tsv copy. Two records
    // from two rows mean that no separator follows the last one.
    const QStringList records = run.json["clipboard"].toString().split("\r\n");
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].startsWith(QString::fromUtf8("Björn,\"Review 1: A slow, generous book")));
    EXPECT_TRUE(records[0].endsWith("second reading. \"")) << "the body whole, read again";
    EXPECT_TRUE(records[1].startsWith("Chidi,\"Review 2: "));
    const QJsonObject detail = run.json["detail"].toObject();
    EXPECT_EQ(detail["kind"].toString(), "blob");
    EXPECT_EQ(detail["state"].toString(), "shown");
    EXPECT_EQ(detail["bytes"].toInt(), 257);
    // 257 bytes fill 16 lines of 16, which is 256, and the last byte takes a 17th line.
    EXPECT_EQ(detail["text"].toString().split('\n').size(), 17) << "16 bytes a line";

    // One row and the columns 2 to 4. The headers copy puts a line of column names before the row,
    // and the cover of this row is NULL, which the detail of cell 4,4 confirms.
    run = dump({"--table", "reviews", "--select", "4,2:4,4", "--copy", "headers", "--detail", "4,4", library});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    const QString clipboard = run.json["clipboard"].toString();
    EXPECT_TRUE(clipboard.startsWith(QString::fromUtf8("reviewer\tbody\tcover\nBjörn\tReview 5: ")))
        << qPrintable(clipboard);
    EXPECT_TRUE(clipboard.endsWith("\t")) << "a NULL copies as an empty cell";
    EXPECT_EQ(run.json["detail"].toObject()["kind"].toString(), "null");
}

// A fact in milliseconds ("12 ms"); -1 when the facts have no such row.
qint64 factMs(const DumpRun& run, const QString& name)
{
    // A fact is a pair of name and text. Both the name and the " ms" ending must match before
    // chopped(3) takes the ending off, so "12 ms" gives 12 while a fact in another unit counts as
    // absent.
    for (const QJsonValue& fact : run.json["facts"].toArray()) {
        const QJsonArray pair = fact.toArray();
        if (pair[0].toString() == name && pair[1].toString().endsWith(" ms"))
            return pair[1].toString().chopped(3).toLongLong();
    }
    return -1;
}

TEST(PreviewDump, ANarrowWindowCollapsesTheFactsAndKeepsTheFormatLink)
{
    const QString orders = binDir() + "/samples/orders.csv";
    const struct {
        const char* size;
        bool factsShown;
    } cases[] = {{"500x400", false}, {"1240x720", true}};
    for (const auto& c : cases) {
        const DumpRun run = dump({"--size", c.size, "--select", "1,1:1,1", orders});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
        const QJsonObject window = run.json["window"].toObject();
        // The size is put together again in the form of the option, so "500x400" must come back as
        // exactly that. A window that grew to fit its contents would fail here.
        EXPECT_EQ(QString("%1x%2").arg(window["width"].toInt()).arg(window["height"].toInt()), c.size);
        EXPECT_EQ(window["factsShown"].toBool(), c.factsShown) << c.size;
        // The current cell stands after the summary, which it leaves whole.
        const QString status = run.json["status"].toString();
        EXPECT_TRUE(status.startsWith("CSV")) << qPrintable(status);
        // The selection counts rows from 0 and the status line from 1, so 1,1 shows as row 2. The
        // file is neither sorted nor filtered, which makes it row 2 of the file too.
        EXPECT_TRUE(status.contains("[Row 2/")) << qPrintable(status);
        EXPECT_TRUE(status.contains("file row 2")) << qPrintable(status);
    }
}

TEST(PreviewDump, ExitCodesSayWhatWentWrong)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    text.close();
    // Code 2 stands for a command line that cannot be understood and code 1 for a request that
    // failed when it was carried out. The two large numbers go past 32 bits on purpose: 4294967296
    // is 2^32 and would become 0, a valid row, if it were cut to 32 bits.
    const struct {
        QStringList args;
        int exitCode;
        const char* reason;
    } cases[] = {
        {{binDir() + "/samples/weather.tsv"}, 0, ""},
        {{text.fileName()}, 1, "Not a table: the file is neither a SQLite database nor delimited text"},
        {{"--format", "xls"}, 2, "--format takes csv, tsv or sqlite, not \"xls\""},
        {{"--table", "nosuch", binDir() + "/samples/library.db"}, 1, "no table named"},
        {{"--copy", "xml", binDir() + "/samples/orders.csv"}, 2, "--copy takes tsv, headers, csv or markdown"},
        {{"--detail", "1"}, 2, "--detail takes R,C"},
        {{"--detail", "99999999999,0", binDir() + "/samples/library.db"}, 1, "lies outside the table on screen"},
        {{"--select", "0,0:4294967296,1", binDir() + "/samples/library.db"}, 1, "lies outside the table on screen"},
        {{"--next", "0"}, 2, "--next takes a count"},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"--delimiter", "colon"}, 2, "--delimiter takes comma, semicolon, tab or pipe, not \"colon\""},
        {{"--encoding", "latin-1"}, 2, "--encoding takes utf-8, utf-16le, utf-16be or windows-1252"},
        {{"--quoting=double"}, 2, "--quoting takes auto, standard or none"},
        {{"--delimiter"}, 2, "--delimiter needs a value"},
        {{"--sort-order", "bytes"}, 2, "--sort-order takes natural or codepoint, not \"bytes\""},
        {{"--size", "50x40"}, 2, "--size takes WxH from 200x150 to 8192x8192, not \"50x40\""},
        {{"--size=wide"}, 2, "--size takes WxH"},
    };
    for (const auto& c : cases) {
        const DumpRun run = dump(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(c.args.join(' '));
        // The case that succeeds has an empty reason, which any text contains, so its stderr is
        // left unchecked here.
        EXPECT_TRUE(run.stderrText.contains(c.reason)) << qPrintable(run.stderrText);
        // The JSON is compared for runs that got as far as the file. After a usage error, the exit
        // code and the message are what the test looks at.
        if (c.exitCode != 2) {
            EXPECT_EQ(run.json["ok"].toBool(), c.exitCode == 0) << qPrintable(c.args.join(' '));
        }
    }
}

// 3,000 rows whose last leaf pages are destroyed: the first page reads
// fine, counting the rows fails.
QString writeDatabaseWithDamagedTail(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return "cannot create the database";
    // The page size has to be set before the first table is created to take effect, and the tail
    // below is measured in pages of that size. Names of 50 digits make 3,000 rows large enough to
    // fill many pages.
    const int rc = sqlite3_exec(db,
                                "PRAGMA page_size = 4096;"
                                "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                " INSERT INTO t SELECT i, printf('%050d', i) FROM n;",
                                nullptr, nullptr, nullptr);
    // Closed before the file is reopened, so the whole database is on disk and SQLite holds
    // nothing of it when the bytes are overwritten.
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        return "cannot fill the database";
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return "cannot reopen the database";
    // Five pages at the end are overwritten with 0xFF bytes, which is no valid b-tree page. Rows
    // went in by rising id, so the end of the file holds late rows. Asking for at least 20 pages
    // keeps the damage well away from the first 500 rows.
    const qint64 tail = 5 * 4096;
    if (file.size() < 20 * 4096 || !file.seek(file.size() - tail) || file.write(QByteArray(tail, '\xff')) != tail)
        return "cannot damage the database";
    return QString();
}

TEST(PreviewDump, GivesUpOnTheTotalWhenCountingFailsAndCopiesNothingUnselected)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.db");
    ASSERT_EQ(writeDatabaseWithDamagedTail(damaged), QString());
    // Counting has to read the whole table and meets the damage, while the first page does not.
    // The run therefore fails with the reason for the missing total, yet the JSON still holds the
    // 500 rows on screen.
    const DumpRun total = dump({"--wait-total", damaged});
    EXPECT_EQ(total.exitCode, 1);
    EXPECT_TRUE(total.stderrText.contains("total row count is not available")) << qPrintable(total.stderrText);
    EXPECT_TRUE(total.stderrText.contains("Row count failed")) << qPrintable(total.stderrText);
    EXPECT_EQ(total.json["rows"].toArray().size(), 500);

    const DumpRun copy = dump({"--copy", "tsv", binDir() + "/samples/orders.csv"});
    EXPECT_EQ(copy.exitCode, 0) << qPrintable(copy.stderrText);
    // The key is checked by itself because a missing one would also read as an empty string.
    // Copying with nothing selected succeeds and reports an empty clipboard.
    EXPECT_TRUE(copy.json.contains("clipboard"));
    EXPECT_EQ(copy.json["clipboard"].toString(), QString());
}

// A count by SQL on the database, to hold the viewer's search against.
qint64 countBySql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Stays at -1 when the database cannot be opened or the query fails, so an error cannot pass
    // for a count of zero.
    qint64 count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        // Finalizing a null statement does nothing, so this also serves when prepare failed. It
        // has to come before the close, which SQLite refuses while a statement is still open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

qint64 firstNumber(const DumpRun& run)
{
    // The number of the first row on the page shown, not of the whole view. On an empty page at(0)
    // is undefined and the result is 0, which no row has, since they count from 1.
    return qint64(run.json["rowNumbers"].toArray().at(0).toDouble());
}

TEST(PreviewDump, SearchesTheWholeTableAndGoesToRowsInEveryKindOfView)
{
    const QString library = binDir() + "/samples/library.db";
    const QStringList table{"--table", "loan history"};
    // LIKE ignores the case of ASCII letters and the two % signs allow text on either side. These
    // are the rules of a plain search in the viewer, so the two counts can be compared.
    const qint64 member18 =
        countBySql(library, "SELECT count(*) FROM \"loan history\" WHERE member LIKE '%member-18%'");
    const qint64 scoped = countBySql(library, "SELECT count(*) FROM \"loan history\" WHERE member LIKE '%18%'");
    // Without a match the comparisons below would prove nothing. The check also catches the -1 of
    // a query that failed.
    ASSERT_GT(member18, 0);

    const DumpRun found = dump(table + QStringList{"--search", "member-18", library});
    ASSERT_EQ(found.exitCode, 0) << qPrintable(found.stderrText);
    EXPECT_EQ(found.json["total"].toInt(), member18);
    const QJsonObject search = found.json["search"].toObject();
    EXPECT_EQ(search["text"].toString(), "member-18");
    EXPECT_TRUE(search["complete"].toBool());
    EXPECT_EQ(search["matches"].toInt(), member18);
    EXPECT_EQ(search["scanned"].toDouble(), 1.0);
    // Each row carries its number in the table: loan n is row n.
    const QJsonArray rows = found.json["rows"].toArray();
    const QJsonArray numbers = found.json["rowNumbers"].toArray();
    ASSERT_EQ(numbers.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].toArray()[0].toString().toLongLong(), qint64(numbers[i].toDouble()));

    // Sorted, then filtered, and the other way round: the same rows.
    const DumpRun sortedFirst = dump(table + QStringList{"--sort", "loaned_on:desc", "--search", "member-18", library});
    const DumpRun filteredFirst = dump(table + QStringList{"--search", "member-18", "--sort", "loaned_on:desc", library});
    ASSERT_EQ(sortedFirst.exitCode, 0) << qPrintable(sortedFirst.stderrText);
    ASSERT_EQ(filteredFirst.exitCode, 0) << qPrintable(filteredFirst.stderrText);
    EXPECT_EQ(sortedFirst.json["rowNumbers"], filteredFirst.json["rowNumbers"]);
    EXPECT_EQ(sortedFirst.json["total"].toInt(), member18);
    // The matches fit one page: sorted, they are the filter's rows in
    // another order, each with its own number.
    QList<double> sortedNumbers, naturalNumbers;
    for (const QJsonValue& n : sortedFirst.json["rowNumbers"].toArray())
        sortedNumbers << n.toDouble();
    for (const QJsonValue& n : numbers)
        naturalNumbers << n.toDouble();
    // The order must really differ before it is sorted away. Otherwise a sort that did nothing
    // would pass the comparison of the two lists below.
    EXPECT_NE(sortedNumbers, naturalNumbers);
    std::sort(sortedNumbers.begin(), sortedNumbers.end());
    EXPECT_EQ(sortedNumbers, naturalNumbers);

    // The bare "18" could also occur in other columns, such as a loan's id, so equality with the
    // count on member shows that the search kept to its column.
    const DumpRun column = dump(table + QStringList{"--search-column", "member", "--search", "18", library});
    ASSERT_EQ(column.exitCode, 0) << qPrintable(column.stderrText);
    EXPECT_EQ(column.json["search"].toObject()["matches"].toInt(), scoped);

    // --goto counts positions in the view on screen. Row 1,234 is on page 3, which starts at
    // 1,001, and a number past the end leads to the last page. With loan_id descending, position
    // 2,400 is on page 5, whose first row is position 2,001 and so loan 500. A first number of -1
    // is not checked.
    const struct {
        QStringList args;
        int page;
        qint64 firstNumber;
    } jumps[] = {
        {{"--goto", "1234"}, 3, 1001},
        {{"--goto", "999999"}, 5, 2001},
        {{"--sort", "loan_id:desc", "--goto", "2400"}, 5, 500},
        {{"--search", "member-1", "--goto", "600"}, 2, -1},
    };
    for (const auto& jump : jumps) {
        const DumpRun run = dump(table + jump.args + QStringList{library});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(jump.args.join(' ') + run.stderrText);
        EXPECT_EQ(run.json["page"].toInt(), jump.page) << qPrintable(jump.args.join(' '));
        if (jump.firstNumber > 0) {
            EXPECT_EQ(firstNumber(run), jump.firstNumber) << qPrintable(jump.args.join(' '));
        }
    }
}

TEST(PreviewDump, SearchesTheWholeFileByTheRulesAndRefusesABadPattern)
{
    QTemporaryDir dir;
    QFile csv(dir.filePath("tags.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,name,tag\n");
    for (int i = 1; i <= 2000; ++i)
        csv.write(QByteArray::number(i) + ",name-" + QByteArray::number(i) + "," + (i % 7 == 0 ? "hit" : "miss") + "\n");
    csv.close();
    // Of 2,000 rows, 285 are multiples of 7 and tagged "hit", the first being row 7. "name-19"
    // matches 19, 190 to 199 and 1900 to 1999, which is 1 + 10 + 100 = 111. A "1" stands in many
    // ids and names but in no tag, so the scoped search finds nothing.
    const struct {
        QStringList args;
        int matches;
        qint64 firstNumber;
    } cases[] = {
        {{"--search", "HIT", "--wait-search"}, 285, 7},
        {{"--match-case", "--search", "HIT", "--wait-search"}, 0, -1},
        {{"--regex", "--search", "^name-1[0-9]$", "--wait-search"}, 10, 10},
        {{"--search-column", "tag", "--search", "1", "--wait-search"}, 0, -1},
        {{"--search", "name-19", "--wait-search", "--goto", "5"}, 111, 19},
    };
    for (const auto& c : cases) {
        const DumpRun run = dump(c.args + QStringList{csv.fileName()});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(c.args.join(' ') + run.stderrText);
        const QJsonObject search = run.json["search"].toObject();
        EXPECT_TRUE(search["complete"].toBool()) << qPrintable(c.args.join(' '));
        EXPECT_EQ(search["matches"].toInt(), c.matches) << qPrintable(c.args.join(' '));
        EXPECT_EQ(run.json["total"].toInt(), c.matches) << qPrintable(c.args.join(' '));
        // A page holds at most 500 rows, so a longer result would show 500 here while the total
        // still gave them all.
        EXPECT_EQ(run.json["rows"].toArray().size(), qMin(c.matches, 500)) << qPrintable(c.args.join(' '));
        if (c.firstNumber > 0) {
            EXPECT_EQ(firstNumber(run), c.firstNumber) << qPrintable(c.args.join(' '));
        }
        // The whole search's time, and its first page's on a row of its own.
        const qint64 whole = factMs(run, "Search time"), firstPage = factMs(run, "Search first page");
        EXPECT_GE(firstPage, search["firstPageMs"].toInteger()) << qPrintable(c.args.join(' '));
        EXPECT_GE(whole, firstPage) << qPrintable(c.args.join(' '));
    }

    // A pattern that does not compile fails the run but leaves the view as it was: no search is
    // reported and all 2,000 rows are still counted.
    const DumpRun refused = dump({"--regex", "--search", "(", csv.fileName()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.stderrText.contains("missing )")) << qPrintable(refused.stderrText);
    EXPECT_TRUE(refused.json["search"].isNull());
    EXPECT_EQ(refused.json["total"].toInt(), 2000);
    // Rows count from 1, so 0 is refused as a usage error.
    const DumpRun usage = dump({"--goto", "0", csv.fileName()});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.stderrText.contains("--goto takes a row number")) << qPrintable(usage.stderrText);
}

// id, amount, tag: `rows` rows in `dir`. Amounts repeat every 700 rows: row
// i holds (i * 37) % 700; every seventh row is tagged "hit".
QString writeAmounts(const QTemporaryDir& dir, int rows)
{
    QFile csv(dir.filePath("amounts.csv"));
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,amount,tag\n");
    // 37 and 700 share no factor, so each run of 700 rows holds every amount from 0 to 699 once.
    // Row 19, for example, holds 703 % 700 = 3.
    for (int i = 1; i <= rows; ++i)
        csv.write(QByteArray::number(i) + "," + QByteArray::number((i * 37) % 700) + "," + (i % 7 == 0 ? "hit" : "x") +
                  "\n");
    return csv.fileName();
}

TEST(PreviewDump, SortsACsvFileAndKeepsItsRowNumbers)
{
    QTemporaryDir dir;
    const QString csv = writeAmounts(dir, 2100);

    const DumpRun down = dump({"--sort", "amount:desc", "--next", "1", csv});
    ASSERT_EQ(down.exitCode, 0) << qPrintable(down.stderrText);
    EXPECT_EQ(down.json["page"].toInt(), 2);
    EXPECT_EQ(down.json["total"].toInt(), 2100);
    const QJsonArray rows = down.json["rows"].toArray();
    const QJsonArray numbers = down.json["rowNumbers"].toArray();
    ASSERT_EQ(rows.size(), 500);
    ASSERT_EQ(numbers.size(), 500);
    // Page 2 of the descending order: each amount three times, the latest
    // row first; every row keeps its number in the file.
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        ASSERT_EQ(row[0].toString().toLongLong(), qint64(numbers[i].toDouble()));
        if (i > 0) {
            // Equal amounts are told apart by the row number, which falls as well in a descending
            // sort. Without this second test the order within a tie would go unnoticed.
            const int before = rows[i - 1].toArray()[1].toString().toInt(), now = row[1].toString().toInt();
            ASSERT_TRUE(before > now || (before == now && numbers[i - 1].toDouble() > numbers[i].toDouble()));
        }
    }
    // With three rows to an amount, the 500 rows of page 1 hold 166 whole amounts, 699 down to
    // 534, and two rows of 533. Page 2 opens with the third row of 533, and 699 - 166 gives that.
    EXPECT_EQ(rows[0].toArray()[1].toString().toInt(), 699 - 500 / 3);

    // Searched after the sort, the matches keep the order.
    const DumpRun searched = dump({"--sort", "amount", "--search", "hit", "--wait-search", csv});
    ASSERT_EQ(searched.exitCode, 0) << qPrintable(searched.stderrText);
    // Every seventh of the 2,100 rows is tagged "hit", which makes 300. They fit on one page, so
    // the loop below checks the order of the whole result.
    EXPECT_EQ(searched.json["total"].toInt(), 300);
    const QJsonArray found = searched.json["rows"].toArray();
    for (int i = 1; i < found.size(); ++i)
        ASSERT_LE(found[i - 1].toArray()[1].toString().toInt(), found[i].toArray()[1].toString().toInt());
}

TEST(PreviewDump, SortClicksCycleToTheOrderAskedForAndBackToTheFiles)
{
    QTemporaryDir dir;
    const QString csv = writeAmounts(dir, 1400);

    // Amount 0 is held by rows 700 and 1400 and amount 699 by rows 227 and 927. An ascending sort
    // puts the earlier row of a tie first and a descending one the later, hence 700 and 927. The
    // tag "hit" is on 1,400 / 7 = 200 rows, the first of them row 7.
    const struct {
        QStringList actions;
        QJsonValue sort;
        // The first row's id and number, and the total.
        int firstId;
        int total;
    } cases[] = {
        // Descending to ascending takes two clicks, through the file's order.
        {{"--sort", "amount:desc", "--sort", "amount"}, QJsonObject{{"column", "amount"}, {"descending", false}}, 700,
         1400},
        {{"--sort", "amount", "--sort", "none"}, QJsonValue::Null, 1, 1400},
        {{"--sort", "none"}, QJsonValue::Null, 1, 1400},
        {{"--sort", "tag", "--sort", "amount:desc"}, QJsonObject{{"column", "amount"}, {"descending", true}}, 927,
         1400},
        // The search in force stays, its matches back in the file's order.
        {{"--sort", "amount:desc", "--search", "hit", "--wait-search", "--sort", "none", "--wait-search"},
         QJsonValue::Null, 7, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.actions.join(' ')));
        const DumpRun run = dump(c.actions + QStringList{csv});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
        // An expected null must stand in the JSON as an explicit null: a missing key reads as
        // undefined, which is not equal to it.
        EXPECT_EQ(run.json["sort"], c.sort);
        EXPECT_EQ(run.json["total"].toInt(), c.total);
        const QJsonArray rows = run.json["rows"].toArray();
        const QJsonArray numbers = run.json["rowNumbers"].toArray();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows[0].toArray()[0].toString().toInt(), c.firstId);
        for (int i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i].toArray()[0].toString().toInt(), numbers[i].toInt()) << "each row keeps its number";
        // The right first row does not prove that the file's order is back, so the numbers must
        // also rise over the whole page.
        if (c.sort.isNull()) {
            for (int i = 1; i < numbers.size(); ++i)
                ASSERT_LT(numbers[i - 1].toInt(), numbers[i].toInt()) << "in the file's order";
        }
    }
}

TEST(PreviewDump, SortsADatabaseViewAndPagesItToItsEnd)
{
    const QString library = binDir() + "/samples/library.db";
    // By code points, so that the rows compare as their bytes here.
    const QStringList view{"--table", "available_books", "--wait-total", "--sort-order", "codepoint"};
    // The sort comes before --last, so the page checked is the end of the sorted view. Its last
    // row therefore has to hold the least title.
    const DumpRun down = dump(view + QStringList{"--sort", "title:desc", "--last", library});
    ASSERT_EQ(down.exitCode, 0) << qPrintable(down.stderrText);
    EXPECT_EQ(down.json["sort"], (QJsonObject{{"column", "title"}, {"descending", true}}));
    const QJsonArray rows = down.json["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    for (int i = 1; i < rows.size(); ++i)
        ASSERT_GE(rows[i - 1].toArray()[1].toString(), rows[i].toArray()[1].toString());
    EXPECT_EQ(rows.last().toArray()[1].toString(), "Volume 1 of the letters") << "the least title ends the view";

    const DumpRun back = dump(view + QStringList{"--sort", "title:desc", "--sort", "none", library});
    ASSERT_EQ(back.exitCode, 0) << qPrintable(back.stderrText);
    EXPECT_TRUE(back.json["sort"].isNull());
    // Row number 1 in first place shows that the view is back in its own order, and the equal
    // totals that sorting lost no rows.
    EXPECT_EQ(back.json["rowNumbers"].toArray().first().toInt(), 1);
    EXPECT_EQ(back.json["total"], down.json["total"]);
}

TEST(PreviewDump, SortsTextNaturallyUnlessToldToSortByCodePoints)
{
    // Natural order compares digits by value, so "item 2" comes before "item 10", and puts "apple"
    // before "Apple". By code points "1" comes before "2" and capitals before small letters, which
    // reverses both pairs. The empty cell stays last in all four cases, even in the descending
    // one.
    const struct {
        QStringList actions;
        QStringList names;
    } cases[] = {
        {{"--sort", "name"}, {"apple", "Apple", "banana", "item 2", "item 10", ""}},
        {{"--sort-order", "natural", "--sort", "name:desc"}, {"item 10", "item 2", "banana", "Apple", "apple", ""}},
        {{"--sort-order", "codepoint", "--sort", "name"}, {"Apple", "apple", "banana", "item 10", "item 2", ""}},
        // A sorted view is sorted again in the order chosen after it.
        {{"--sort", "name", "--sort-order", "codepoint"}, {"Apple", "apple", "banana", "item 10", "item 2", ""}},
    };
    QTemporaryDir dir;
    QFile csv(dir.filePath("names.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,name\n1,item 10\n2,banana\n3,\n4,Apple\n5,item 2\n6,apple\n");
    csv.close();
    for (const auto& c : cases) {
        const DumpRun run = dump(c.actions + QStringList{csv.fileName()});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(c.actions.join(' ') + run.stderrText);
        QStringList names;
        for (const QJsonValue& row : run.json["rows"].toArray())
            names << row.toArray()[1].toString();
        EXPECT_EQ(names, c.names) << qPrintable(c.actions.join(' '));
    }
}

// The facts of a run as name -> value, and the names in order.
QMap<QString, QString> factsOf(const DumpRun& run, QStringList* names = nullptr)
{
    // The map is ordered by key and loses the order in which the facts are shown, so a caller that
    // cares about that order passes a list to collect the names.
    QMap<QString, QString> facts;
    for (const QJsonValue& row : run.json["facts"].toArray()) {
        facts.insert(row[0].toString(), row[1].toString());
        if (names)
            *names << row[0].toString();
    }
    return facts;
}

// Writes `bytes` to `name` in `dir`; returns the file's path.
QString writeFileIn(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    // The file object closes when the function returns, so the bytes are on disk before a preview
    // process opens the path.
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(PreviewDump, ReadsTextAsToldAndNamesTheReadingInTheFacts)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) { return writeFileIn(dir, name, bytes); };
    // What spreadsheet programs write in Europe, the same in Latin-1, and a
    // listing written without quoting whose summaries hold stray quotes.
    const QString semicolons = write("amounts.csv", "name;city;amount\nJos\xc3\xa9;Z\xc3\xbcrich;1,5\nAnna;Bern;2\n");
    // The same letters as single bytes. E9 and FC do not form valid UTF-8 here, so reading the
    // file as UTF-8 shows a replacement character where Windows-1252 shows the accented letter.
    const QString latin = write("latin.csv", "name;city\nJos\xe9;Z\xfcrich\n");
    // With standard quoting the quote in row 1 stays open until the one in row 3, which joins the
    // three lines into a single row. Read literally, they remain three rows.
    const QString stray = write("listing.tsv", "id\tsummary\tsize\n1\tthe \"best tool\t5\n2\tplain\t6\n"
                                               "3\t5\" floppy\t7\n");
    const QString replacement = QString(QChar::ReplacementCharacter);
    // The column count follows the header line. Forcing a comma on the semicolon file leaves one
    // column, since the header has no comma, and the first cell ends at the comma in "1,5".
    const struct {
        QStringList options;
        QString file;
        int columns;
        int rows;
        QString firstCell;
        const char* delimiter;
        const char* encoding;
        const char* quoting;
    } cases[] = {
        {{}, semicolons, 3, 2, QString::fromUtf8("José"), "Semicolon", "UTF-8", "Standard"},
        {{"--delimiter", "comma"}, semicolons, 1, 2, QString::fromUtf8("José;Zürich;1"), "Comma", "UTF-8", "Standard"},
        {{"--delimiter=pipe"}, semicolons, 1, 2, QString::fromUtf8("José;Zürich;1,5"), "Pipe", "UTF-8", "Standard"},
        {{"--encoding", "windows-1252"}, latin, 2, 1, QString::fromUtf8("José"), "Semicolon", "Windows-1252", "Standard"},
        {{"--encoding", "utf-8"}, latin, 2, 1, "Jos" + replacement, "Semicolon", "UTF-8", "Standard"},
        {{"--quoting", "none"}, stray, 3, 3, "1", "Tab", "UTF-8", "None"},
        {{"--quoting", "standard"}, stray, 3, 1, "1", "Tab", "UTF-8", "Standard"},
        {{"--quoting", "none", "--delimiter", "semicolon"}, stray, 1, 3, "1\tthe \"best tool\t5", "Semicolon", "UTF-8",
         "None"},
    };
    for (const auto& c : cases) {
        const QString what = c.options.join(' ') + " " + QFileInfo(c.file).fileName();
        const DumpRun run = dump(c.options + QStringList{c.file});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(what + ": " + run.stderrText);
        EXPECT_EQ(run.json["columns"].toArray().size(), c.columns) << qPrintable(what);
        const QJsonArray rows = run.json["rows"].toArray();
        EXPECT_EQ(rows.size(), c.rows) << qPrintable(what);
        EXPECT_EQ(rows.at(0)[0].toString(), c.firstCell) << qPrintable(what);
        QStringList names;
        const QMap<QString, QString> facts = factsOf(run, &names);
        // The format and the three parts of the reading must open the list of facts in this order;
        // what comes after them is free to change.
        EXPECT_EQ(names.mid(0, 4), QStringList({"Format", "Delimiter", "Encoding", "Quoting"})) << qPrintable(what);
        EXPECT_EQ(facts["Delimiter"], c.delimiter) << qPrintable(what);
        EXPECT_EQ(facts["Encoding"], c.encoding) << qPrintable(what);
        EXPECT_EQ(facts["Quoting"], c.quoting) << qPrintable(what);
    }

    // A database has no such reading: the options change nothing there.
    const DumpRun database = dump({"--delimiter", "tab", binDir() + "/samples/library.db"});
    ASSERT_EQ(database.exitCode, 0) << qPrintable(database.stderrText);
    EXPECT_FALSE(factsOf(database).contains("Delimiter"));
}

TEST(PreviewDump, OpensAFileOfAnyNameByItsContentOrAsTold)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) { return writeFileIn(dir, name, bytes); };
    const QString pipes = write("listing.txt", "a|b|c\n1|x y|3\n2|z|4\n");
    const QString tabs = write("export", "id\tname\n1\tAnna\n2\tBo\n");
    const QString database = dir.filePath("library.bin");
    ASSERT_TRUE(QFile::copy(binDir() + "/samples/library.db", database));
    // A format given by name has its say over the content. As TSV the pipe file has a single
    // column because it holds no tab, while --format=csv still lets the tabs be found as the
    // delimiter and gives two columns.
    const struct {
        QStringList options;
        QString file;
        const char* format; // the "Format" fact
        int columns;
    } cases[] = {
        {{}, pipes, "CSV", 3},
        {{"--delimiter", "pipe"}, pipes, "CSV", 3},
        {{}, tabs, "TSV", 2},
        {{}, database, "SQLite", 4},
        {{"--format", "tsv"}, pipes, "TSV", 1},
        {{"--format=csv"}, tabs, "CSV", 2},
        {{"--format", "sqlite"}, database, "SQLite", 4},
    };
    for (const auto& c : cases) {
        const QString what = c.options.join(' ') + " " + QFileInfo(c.file).fileName();
        const DumpRun run = dump(c.options + QStringList{c.file});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(what + ": " + run.stderrText);
        EXPECT_EQ(factsOf(run)["Format"], c.format) << qPrintable(what);
        EXPECT_EQ(run.json["columns"].toArray().size(), c.columns) << qPrintable(what);
    }
    // Named as what it is not, a file fails as that format would.
    const DumpRun wrong = dump({"--format", "sqlite", pipes});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.json["status"].toString().startsWith("Error: ")) << qPrintable(wrong.json["status"].toString());
    // A binary file of no known name is neither.
    const DumpRun binary = dump({write("blob.dat", QByteArray("\x01\x02\x00\x7f,|\n", 7))});
    EXPECT_EQ(binary.exitCode, 1);
    EXPECT_EQ(binary.json["status"].toString(), "Not a table: the file is neither a SQLite database nor delimited text");
    // The viewer's diagnostic lines reach the terminal only when asked for.
    EXPECT_FALSE(binary.stderrText.contains("[Brisolo]")) << qPrintable(binary.stderrText);
    const DumpRun verbose = dump({"--verbose", pipes});
    EXPECT_TRUE(verbose.stderrText.contains("[Brisolo]")) << qPrintable(verbose.stderrText);
}

// A listing written without quoting whose first quotes lie far past the lines
// detection reads: the page on screen, read before the index met the sign,
// is read again, the status line says why, and the facts tell the reading.
TEST(PreviewDump, SwitchesToLiteralQuotesWhenTheFileShowsThemAndLandsOnTheRowAskedFor)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("listing.tsv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("id\tname\tsummary\n");
    for (int i = 1; i <= 50000; ++i) {
        QByteArray summary = "text " + QByteArray::number(i);
        if (i == 1000)
            summary = "5\" disk\""; // read as "5 disk" with quoting, and no sign of it
        else if (i == 45000)
            summary = "\"AGENT\" K is a \"doner\"-wrap";
        file.write(QByteArray::number(i) + "\tname " + QByteArray::number(i) + "\t" + summary + "\n");
    }
    file.close();

    // The go-to comes first and the wait for the total second, so the quotes are found to be
    // literal after the jump. The current row and the page must survive the second reading.
    const DumpRun run = dump({"--goto", "1000", "--wait-total", file.fileName()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_EQ(run.json["total"].toInt(), 50000);
    EXPECT_TRUE(run.json["status"].toString().contains(
        "Quotes are read as ordinary text: the file's quotes do not follow CSV quoting (row 45,000)"))
        << qPrintable(run.json["status"].toString());
    EXPECT_EQ(factsOf(run)["Quoting"], "None");
    // The jump selects the first column, and the row is given by its number in the file, counted
    // from 1.
    EXPECT_EQ(run.json["current"].toObject(), (QJsonObject {{"row", 1000}, {"column", "id"}}));
    const QJsonArray rows = run.json["rows"].toArray();
    const QJsonArray numbers = run.json["rowNumbers"].toArray();
    ASSERT_EQ(numbers.size(), 500);
    // Row 1,000 is the last of page 2, which holds 501 to 1,000. Its cell keeps both quotes only
    // if the page was read again after the verdict.
    EXPECT_EQ(numbers.last().toInt(), 1000);
    EXPECT_EQ(rows.last().toArray()[2].toString(), "5\" disk\"");

    // Go to row lands on the row, in a plain, a filtered and a sorted view,
    // and on the last row past the end.
    const QString sample = file.fileName();
    // 50,000 rows make 100 pages of 500, so a go-to past the end stops at row 50,000 on page 100.
    // Moving on by a page drops the old selection's place and makes the new page's first row, 501,
    // the current one.
    const struct {
        QStringList args;
        int page;
        int currentRow; // the row's number in the file
    } jumps[] = {
        {{"--goto", "1234"}, 3, 1234},
        {{"--wait-total", "--goto", "99999999"}, 100, 50000},
        {{"--select", "0,2:0,2", "--next", "1"}, 2, 501},
    };
    for (const auto& jump : jumps) {
        const DumpRun moved = dump(jump.args + QStringList{sample});
        ASSERT_EQ(moved.exitCode, 0) << qPrintable(jump.args.join(' ') + moved.stderrText);
        const QJsonObject current = moved.json["current"].toObject();
        EXPECT_EQ(moved.json["page"].toInt(), jump.page) << qPrintable(jump.args.join(' '));
        EXPECT_EQ(current["row"].toInt(), jump.currentRow) << qPrintable(jump.args.join(' '));
    }
    // The quotes' verdict comes with the index at row 45,000 and runs the
    // search again from its start: the go-to waits for it.
    const DumpRun filtered = dump({"--wait-total", "--search", "3", "--wait-search", "--goto", "600", sample});
    ASSERT_EQ(filtered.exitCode, 0) << qPrintable(filtered.stderrText);
    EXPECT_EQ(filtered.json["page"].toInt(), 2);
    // Position 600 of the matches is the 100th row of page 2, index 99 from 0. The current row
    // must carry that match's number in the file, not its position among the matches.
    EXPECT_EQ(filtered.json["current"].toObject()["row"], filtered.json["rowNumbers"].toArray()[99]);
    const DumpRun sorted = dump({"--sort", "name:desc", "--goto", "777", sample});
    ASSERT_EQ(sorted.exitCode, 0) << qPrintable(sorted.stderrText);
    EXPECT_EQ(sorted.json["page"].toInt(), 2);
    // The same sum for a sorted view: 777 - 500 = 277, which is index 276 on page 2.
    EXPECT_EQ(sorted.json["current"].toObject()["row"], sorted.json["rowNumbers"].toArray()[276]);
    EXPECT_GE(filtered.json["search"].toObject()["firstPageMs"].toInt(), 0);
}

TEST(PreviewHost, VersionAndHelp)
{
    QProcess process;
    process.start(binDir() + "/brisolo-preview", {"--version"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().contains("1.1.0"));
    // The same QProcess serves again, which is possible because the first run has ended: start()
    // needs a process that is not running.
    process.start(binDir() + "/brisolo-preview", {"--help"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_TRUE(process.readAllStandardOutput().contains("--plugin"));
}

} // namespace
