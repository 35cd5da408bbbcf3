// The viewer end to end: the real plugin file in the preview host, on real
// files, observed only through what the host sees.
#include "ViewerHarness.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using enum vantor::PageMove;

// Runs generated CSV, TSV and SQLite files, some of them unreadable, through load, paging,
// sorting, copying, saving and teardown. A typical test writes its file, opens it with h.open()
// and compares the probe, the facts and the widgets with values worked out from the generator's
// formulas. Page changes, row counts and copies finish later than the call that starts them, so
// tests wait on a condition or on a table count taken before the action. The thread checks read
// /proc and so depend on Linux.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// id, name, amount, note: `rows` data records, with the given delimiter.
QByteArray delimitedTable(int rows, char delimiter)
{
    // Starting from a QByteArray makes each + append. A plain "id" + delimiter would move a
    // pointer by the character's value instead.
    QByteArray out = QByteArray("id") + delimiter + "name" + delimiter + "amount" + delimiter + "note\n";
    for (int i = 1; i <= rows; ++i) {
        // Values follow from the row number, so tests can compute them: row 3 is 3, name 3, 7.5,
        // note3, and row 7 ends in note0 because of the remainder.
        out += QByteArray::number(i) + delimiter + "name " + QByteArray::number(i) + delimiter
               + QByteArray::number(i * 2.5, 'f', 1) + delimiter + "note" + QByteArray::number(i % 7) + "\n";
    }
    return out;
}

// Two tables: "people" (1,234 rows, one 5,000-byte text) and "pets" (3 rows).
void writeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The names are a shuffle of 0000 to 1233 without repeats, since 7 and 1234 share no factor:
    // row 1 gets 0007 and row 1234 gets 0000. Sorting by name therefore has one exact result. The
    // long bio of id 2 is 'L' plus 2,500 times 'xy', 5,001 characters.
    execSql(db,
            "BEGIN;"
            "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INTEGER, bio TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234)"
            " INSERT INTO people SELECT i, printf('person %04d', (i * 7) % 1234), (i * 37) % 90, 'bio ' || i FROM n;"
            "UPDATE people SET bio = 'L' || replace(hex(zeroblob(2500)), '00', 'xy') WHERE id = 2;"
            "CREATE TABLE pets(name TEXT, kind TEXT);"
            "INSERT INTO pets VALUES('Rex', 'dog'), ('Tom', 'cat'), ('Nemo', 'fish');"
            "COMMIT;");
    sqlite3_close(db);
}

QStringList columnTexts(const QJsonArray& rows, int column)
{
    QStringList out;
    // A missing or non-text cell becomes an empty string, so the list keeps one entry for each
    // row.
    for (const QJsonValue& row : rows)
        out << row.toArray().at(column).toString();
    return out;
}

QStringList threadNames()
{
    QStringList names;
    // Linux keeps one directory here for each thread of the process, with the thread's name in its
    // comm file.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and this read; its file is then gone and it is left
        // out.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// Our workers run on BackgroundThread, whose name the thread carries (cut to
// the 15 characters the kernel keeps). Qt's own pooled helper threads, which
// Qt starts for image work and ends on its own, are not counted.
int backgroundThreads() { return static_cast<int>(threadNames().filter(QStringLiteral("BackgroundThrea")).size()); }

class ViewerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.ready()) << qPrintable(h.error()); }
    // A click on a column's header, until the page it brings is shown.
    bool sortBy(int column)
    {
        // Taken before the click, so that a page shown very quickly still counts as new.
        const int shown = h.window().tablesShown();
        h.viewer()->sortByColumn(column);
        return h.waitForTable(shown, h.window().failures());
    }
    ViewerHarness h;
};

TEST_F(ViewerEndToEnd, DelimitedFilesTakeThePagedRoadWhateverTheSuffixCase)
{
    // Mixed-case suffixes check that the format is picked without regard to case.
    struct Case {
        const char* file;
        char delimiter;
        const char* format;
    } cases[] = {{"data.CSV", ',', "CSV"}, {"data.Tsv", '\t', "TSV"}};
    for (const auto& c : cases) {
        writeFile(h.dataPath(c.file), delimitedTable(30, c.delimiter));
        ASSERT_TRUE(h.open(h.dataPath(c.file))) << c.file;
        EXPECT_EQ(h.window().loadState(), 1) << c.file << qPrintable(h.probe().statusText());
        EXPECT_EQ(h.fact("Format"), c.format);
        EXPECT_EQ(h.fact("Library"), "(built-in RFC 4180 parser)");
        EXPECT_EQ(h.probe().columns(), QStringList({"id", "name", "amount", "note"})) << c.file;
        const QJsonArray rows = h.probe().rows();
        ASSERT_EQ(rows.size(), 30);
        EXPECT_EQ(rows[0].toArray().at(1).toString(), "name 1");
        EXPECT_FALSE(h.widgets().tableCombo()->isVisible()) << "no table list for text files";
    }
}

TEST_F(ViewerEndToEnd, PagesForwardBackFirstAndLast)
{
    // Has to be set before the open. The 250 records then split into rows 1-100, 101-200 and
    // 201-250.
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("page_rows", 100);
    writeFile(h.dataPath("pages.csv"), delimitedTable(250, ','));
    ASSERT_TRUE(h.open(h.dataPath("pages.csv")));
    // The page total may be unknown at first; value_or(0) keeps the wait going until it is there.
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().pages().value_or(0) == 3; })) << qPrintable(h.fact("Rows"));
    // The id equals the record's number in the file, so the first id shows where the page starts.
    auto firstId = [&] { return h.probe().rows().at(0).toArray().at(0).toString(); };
    EXPECT_EQ(h.probe().rows().size(), 100);
    EXPECT_EQ(*h.probe().page(), 1);
    EXPECT_EQ(*h.probe().pages(), 3);
    EXPECT_FALSE(h.widgets().pageButton(Previous)->isEnabled());

    ASSERT_TRUE(h.clickPage(Next));
    EXPECT_EQ(firstId(), "101");
    EXPECT_EQ(*h.probe().page(), 2);
    ASSERT_TRUE(h.clickPage(Last));
    EXPECT_EQ(firstId(), "201");
    EXPECT_EQ(h.probe().rows().size(), 50);
    EXPECT_EQ(*h.probe().page(), 3);
    EXPECT_FALSE(h.widgets().pageButton(Next)->isEnabled());
    ASSERT_TRUE(h.clickPage(Previous));
    EXPECT_EQ(firstId(), "101");
    ASSERT_TRUE(h.clickPage(First));
    EXPECT_EQ(firstId(), "1");
    EXPECT_EQ(*h.probe().page(), 1);
    // The current cell names its place in the whole file.
    QTableView* view = h.widgets().tableView();
    ASSERT_TRUE(h.clickPage(Next));
    // Row 0 of page 2 follows the 100 rows of page 1, which makes it file row 101.
    view->setCurrentIndex(view->model()->index(0, 1));
    EXPECT_TRUE(h.probe().statusText().contains("[Row 1/100, file row 101 of 250] name : name 101"))
        << qPrintable(h.probe().statusText());
}

TEST_F(ViewerEndToEnd, CsvIndexCompletesAfterTheFirstPage)
{
    // Large enough for several index slices.
    writeFile(h.dataPath("big.csv"), delimitedTable(60000, ','));
    ASSERT_TRUE(h.open(h.dataPath("big.csv")));
    EXPECT_EQ(h.probe().rows().size(), 500);
    // 60,000 rows at the default 500 to a page are 120 pages. The total is right only once the
    // whole file has been indexed, hence the long limit.
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().pages().value_or(0) == 120; }, 60000))
        << qPrintable(h.fact("Rows"));
    EXPECT_TRUE(h.fact("Rows").startsWith("60,000")) << qPrintable(h.fact("Rows"));
    EXPECT_TRUE(h.widgets().pageButton(Last)->isEnabled());
    ASSERT_TRUE(h.clickPage(Last));
    // The last page starts after 119 full pages: 119 * 500 + 1 = 59501.
    EXPECT_EQ(h.probe().rows().at(0).toArray().at(0).toString(), "59501");
}

TEST_F(ViewerEndToEnd, DatabaseListsTablesAndOpensTheChosenOne)
{
    writeDatabase(h.dataPath("zoo.db"));
    ASSERT_TRUE(h.open(h.dataPath("zoo.db")));
    EXPECT_EQ(h.probe().tables(), QStringList({"people", "pets"}));
    EXPECT_EQ(h.probe().currentTable(), "people");
    EXPECT_EQ(h.fact("Format"), "SQLite");
    EXPECT_EQ(h.probe().rows().size(), 500);
    EXPECT_EQ(h.fact("Library"), "SQLite 3");
    // The first page is shown without waiting for the count, so the total is awaited separately.
    ASSERT_TRUE(h.waitUntil([&] { return h.probe().total() == 1234; })) << qPrintable(h.fact("Rows"));
    EXPECT_EQ(h.fact("Rows"), "1,234");
    EXPECT_EQ(h.fact("Library"), "SQLite 3") << "the count does not change the credit";
    // 1,234 rows fill two pages of 500 and leave 234 for a third.
    EXPECT_EQ(*h.probe().pages(), 3);

    const int shown = h.window().tablesShown();
    ASSERT_TRUE(h.viewer()->openTable("pets"));
    ASSERT_TRUE(h.waitForTable(shown, h.window().failures()));
    EXPECT_EQ(h.probe().columns(), QStringList({"name", "kind"}));
    EXPECT_EQ(columnTexts(h.probe().rows(), 0), QStringList({"Rex", "Tom", "Nemo"}));
}

TEST_F(ViewerEndToEnd, SortsAscendingDescendingAndKeepsTheOrderWhenCancelled)
{
    writeDatabase(h.dataPath("sort.db"));
    ASSERT_TRUE(h.open(h.dataPath("sort.db")));
    QHeaderView* header = h.widgets().tableView()->horizontalHeader();
    ASSERT_TRUE(sortBy(1));
    QStringList names = columnTexts(h.probe().rows(), 1);
    EXPECT_EQ(names.first(), "person 0000");
    // The numbers are padded to four digits, so text order and numeric order agree.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    ASSERT_TRUE(sortBy(1));
    names = columnTexts(h.probe().rows(), 1);
    EXPECT_EQ(names.first(), "person 1233");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A sort of another column, cancelled at once: the source is reopened with
    // the descending order by name, which stays in force.
    QLabel* sortLabel = h.widgets().sortLabel();
    // Called directly and not through sortBy(), which would wait for the sort to finish and leave
    // nothing to cancel.
    h.viewer()->sortByColumn(2);
    ASSERT_TRUE(sortLabel->isVisibleTo(h.window().viewer()));
    // Emitting the label's signal stands for a click on its cancel link.
    emit sortLabel->linkActivated("cancel");
    // Next is enabled again only when the reopened source can turn pages, and the click below
    // needs that.
    ASSERT_TRUE(h.waitUntil([&] { return !h.probe().sorting() && h.widgets().pageButton(Next)->isEnabled(); }));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_TRUE(h.clickPage(Next));
    names = columnTexts(h.probe().rows(), 1);
    // Page 1 holds 1233 down to 734, so page 2 starts at 1233 - 500 = 733.
    EXPECT_EQ(names.first(), "person 0733") << "page 2 of the descending order by name";
}

namespace {

// How many pixels of row `y` differ between two grabs of the same place.
int inkWidth(const QImage& drawn, const QImage& bare, int y)
{
    // Both images must have the same size, since x and y index them alike. The comparison adds 1
    // for each differing pixel and 0 otherwise.
    int ink = 0;
    for (int x = 0; x < drawn.width(); ++x)
        ink += drawn.pixel(x, y) != bare.pixel(x, y);
    return ink;
}

} // namespace

TEST_F(ViewerEndToEnd, AnAscendingArrowPointsUpAndTheThirdClickReturnsToTheFilesOrder)
{
    writeDatabase(h.dataPath("cycle.db"));
    ASSERT_TRUE(h.open(h.dataPath("cycle.db")));
    QHeaderView* header = h.widgets().tableView()->horizontalHeader();
    ASSERT_TRUE(sortBy(1));
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(h.viewer()->state().sort, (vantor::SortState{1, true}));

    // The arrow is what the header draws with the indicator and not without
    // it; pointing up, it is narrow at its top and wide at its bottom.
    const QRect end(header->sectionViewportPosition(1) + header->sectionSize(1) - 24, 0, 22, header->height());
    const QImage drawn = header->grab(end).toImage();
    header->setSortIndicatorShown(false);
    const QImage bare = header->grab(end).toImage();
    // Put back, so the rest of the test works on the header as the viewer had set it.
    header->setSortIndicatorShown(true);
    std::vector<int> widths;
    for (int y = 0; y < drawn.height(); ++y) {
        // Rows without a difference are dropped, so the first and last entries are the arrow's own
        // top and bottom.
        if (const int ink = inkWidth(drawn, bare, y); ink > 0)
            widths.push_back(ink);
    }
    ASSERT_GE(widths.size(), 2u) << "no arrow drawn";
    EXPECT_LT(widths.front(), widths.back()) << "the ascending arrow points up";

    // Descending, on page 2 with a cell of file row N current; the third
    // click shows N's page in the file's order, on N, in the same column.
    ASSERT_TRUE(sortBy(1));
    ASSERT_TRUE(h.clickPage(Next));
    ASSERT_TRUE(h.viewer()->selectCells(7, 2, 7, 2));
    // Read before the third click replaces the page. Place 507 of the descending order, counted
    // from 0, is name 1233 - 507 = 726, which belongs to id 280: 280 * 7 = 1960, less 1234 is 726.
    // In the file's order that row lies within the first 500, so staying on page 2 would lose it.
    const int64_t row = h.viewer()->rowNumbers().at(7);
    ASSERT_TRUE(sortBy(1));
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_FALSE(h.viewer()->state().sort.has_value());
    const std::optional<vantor::CurrentCell> current = h.viewer()->state().current;
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->row, row);
    EXPECT_EQ(current->column, "age");
    const QList<int64_t> numbers = h.viewer()->rowNumbers();
    ASSERT_FALSE(numbers.isEmpty());
    // Holds when the numbers run without gaps: rows 1 to 500 give 500 - 1 + 1 = 500. A page still
    // sorted by name would jump between numbers.
    EXPECT_EQ(numbers.back() - numbers.front() + 1, numbers.size()) << "the file's own numbers, in order";
    EXPECT_EQ(h.viewer()->state().total, 1234);
}

TEST_F(ViewerEndToEnd, CopyOfAShortenedCellReturnsTheWholeText)
{
    writeDatabase(h.dataPath("copy.db"));
    ASSERT_TRUE(h.open(h.dataPath("copy.db")));
    QTableView* view = h.widgets().tableView();
    const QModelIndex bio = view->model()->index(1, 3); // id 2: the 5,001-byte text
    // Makes sure the page really holds a shortened text; otherwise copying it would prove nothing.
    ASSERT_LT(view->model()->data(bio, Qt::ToolTipRole).toString().size(), 5001);
    view->setFocus(); // the copy action copies a focused search field's text instead
    view->selectionModel()->select(bio, QItemSelectionModel::ClearAndSelect);
    // Emptied first, because the wait below takes any text on the clipboard as the finished copy.
    QGuiApplication::clipboard()->clear();
    h.window().viewer()->onCopyTriggered();
    ASSERT_TRUE(h.waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), 5001);
    EXPECT_TRUE(copied.startsWith("Lxyxy"));
    EXPECT_TRUE(copied.endsWith("xy"));
}

TEST_F(ViewerEndToEnd, FailuresAreReportedToTheHost)
{
    writeFile(h.dataPath("x.txt"), "hello");
    // The opening text is 15 bytes long, and SQLite's header needs a zero byte after it. Here 0x07
    // follows, so the suffix says database but the content cannot be read as one.
    writeFile(h.dataPath("broken.db"), QByteArray("SQLite format 3") + QByteArray(4000, '\x07'));
    struct Case {
        const char* file;
        const char* status;
    } cases[] = {{"x.txt", "No parser found for extension: txt"}, {"broken.db", "Error: "}};
    for (const auto& c : cases) {
        // True here means only that the load came to an end; the load state below tells that it
        // failed.
        ASSERT_TRUE(h.open(h.dataPath(c.file))) << c.file;
        EXPECT_EQ(h.window().loadState(), 2) << c.file;
        EXPECT_EQ(h.window().tablesShown(), 0) << c.file;
        EXPECT_TRUE(h.probe().statusText().contains(c.status)) << c.file << ": " << qPrintable(h.probe().statusText());
        // The reason stands in the table's place, with no search bar above it.
        const QWidget* area = h.window().viewerArea();
        const auto* page = area->findChild<QLabel*>(QStringLiteral("failurePage"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible()) << c.file;
        EXPECT_TRUE(page->text().contains(c.status)) << c.file;
        EXPECT_FALSE(area->findChild<QWidget*>(QStringLiteral("topBar"))->isVisible()) << c.file;
    }
    // The next file shows its table again.
    writeFile(h.dataPath("fine.csv"), delimitedTable(3, ','));
    ASSERT_TRUE(h.open(h.dataPath("fine.csv")));
    // The failure page of the previous file must give way, and the search bar must return with the
    // table.
    EXPECT_FALSE(h.window().viewerArea()->findChild<QLabel*>(QStringLiteral("failurePage"))->isVisible());
    EXPECT_TRUE(h.window().viewerArea()->findChild<QWidget*>(QStringLiteral("topBar"))->isVisible());
}

// A database whose schema reads fine but whose row pages are damaged: the
// table opens, and its first page fails.
void writeDatabaseWithDamagedRows(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The page size has to be set before the first table is created. 2,000 texts of 50 characters
    // come to 100,000 bytes, more than 24 pages of 4,096, so many leaves lie behind the first one.
    execSql(db,
            "PRAGMA page_size = 4096;"
            "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
            " INSERT INTO t SELECT i, printf('%050d', i) FROM n;");
    sqlite3_close(db);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Guards the offsets below: there must be data past the third page to destroy.
    ASSERT_GT(bytes.size(), 4 * 4096);
    // Page 1 is the schema, page 2 the table's root, page 3 its first leaf
    // (which opening the table reads); the leaves after it are destroyed.
    bytes.replace(3 * 4096, bytes.size() - 3 * 4096, QByteArray(bytes.size() - 3 * 4096, '\xff'));
    // readAll() left the position at the end, where a write would append. From the start, the same
    // number of bytes replaces the old content exactly.
    file.seek(0);
    file.write(bytes);
}

TEST_F(ViewerEndToEnd, AFailedFirstPageLeavesNoBusyIndicator)
{
    writeDatabaseWithDamagedRows(h.dataPath("damaged.db"));
    ASSERT_TRUE(h.open(h.dataPath("damaged.db")));
    EXPECT_EQ(h.window().loadState(), 2);
    EXPECT_TRUE(h.probe().statusText().startsWith("Error: ")) << qPrintable(h.probe().statusText());
    QWidget* bar = h.window().viewerArea()->findChild<QWidget*>(QStringLiteral("btmBar"));
    ASSERT_NE(bar, nullptr);
    const QProgressBar* busy = bar->findChild<QProgressBar*>();
    ASSERT_NE(busy, nullptr);
    // Asked relative to the bar, so the answer concerns the indicator itself and cannot be false
    // merely because the bar is hidden.
    EXPECT_FALSE(busy->isVisibleTo(bar));
}

TEST_F(ViewerEndToEnd, HeaderLayoutIsSavedAndRestoredAcrossLoads)
{
    writeFile(h.dataPath("layout.csv"), delimitedTable(20, ','));
    ASSERT_TRUE(h.open(h.dataPath("layout.csv")));
    QHeaderView* header = h.widgets().tableView()->horizontalHeader();
    header->resizeSection(1, 333);
    header->moveSection(3, 0);
    // Opening the file again replaces the viewer; the old one saves on its way out.
    ASSERT_TRUE(h.open(h.dataPath("layout.csv")));
    // Fetched again, since the earlier pointer belongs to the viewer that was replaced.
    header = h.widgets().tableView()->horizontalHeader();
    // sectionSize() takes the column's logical index, so 1 is still "name" after the move, while
    // logicalIndex(0) asks which column stands first.
    EXPECT_EQ(header->sectionSize(1), 333);
    EXPECT_EQ(header->logicalIndex(0), 3);
    // Under the format's key, in a group of its own for these columns.
    QSettings ini(h.iniPath(), QSettings::IniFormat);
    // QSettings treats the slash as a separator, so this enters TSV inside CSV, and the child
    // groups counted next lie below both.
    ini.beginGroup("CSV/TSV");
    ASSERT_EQ(ini.childGroups().size(), 1);
    EXPECT_TRUE(ini.contains(ini.childGroups().first() + "/HeaderState"));
}

TEST_F(ViewerEndToEnd, ASavedViewHoldsTheColumnsInTheOrderTheHeaderShows)
{
    writeFile(h.dataPath("moved.csv"), delimitedTable(3, ','));
    ASSERT_TRUE(h.open(h.dataPath("moved.csv")));
    QHeaderView* header = h.widgets().tableView()->horizontalHeader();
    header->moveSection(3, 0);
    // Positions are visual ones. After the first move the order is note, id, name, amount, so 2
    // means "name" and no longer "amount".
    header->moveSection(2, 1);
    vantor::SaveRequest request;
    request.path = h.dataPath("moved-view.csv");
    QString error;
    // A true result only means the save was accepted; its end and outcome are read from
    // state().save.
    ASSERT_TRUE(h.viewer()->saveView(request, error)) << qPrintable(error);
    ASSERT_TRUE(h.waitUntil(
        [&] {
            const std::optional<vantor::SaveState> save = h.viewer()->state().save;
            return save && !save->running;
        },
        10000));
    // Being finished is not enough: a save that stopped with an error is no longer running either.
    EXPECT_TRUE(h.viewer()->state().save->complete) << qPrintable(h.viewer()->state().save->error);
    QFile saved(request.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Note, id, name, amount; then name before id.
    EXPECT_EQ(saved.readAll(),
              QByteArray("note,name,id,amount\nnote1,name 1,1,2.5\nnote2,name 2,2,5.0\n"
                         "note3,name 3,3,7.5\n"));
}

TEST_F(ViewerEndToEnd, SettingsFileGetsItsDefaults)
{
    writeFile(h.dataPath("defaults.csv"), delimitedTable(5, ','));
    ASSERT_TRUE(h.open(h.dataPath("defaults.csv")));
    // The test sets none of these keys itself, so the values read here were written during the
    // load.
    QSettings ini(h.iniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("page_rows").toInt(), 500);
    EXPECT_TRUE(ini.value("row_index_b").toBool());
    EXPECT_FALSE(ini.childGroups().filter("Shortcuts").isEmpty()) << qPrintable(ini.allKeys().join(' '));
}

TEST_F(ViewerEndToEnd, DestroyingTheViewerLeavesNoThreadRunning)
{
    // A worker left over from elsewhere would spoil the counts below, so the test starts from
    // none.
    ASSERT_EQ(backgroundThreads(), 0);
    writeDatabase(h.dataPath("three.db"));
    writeFile(h.dataPath("three.csv"), delimitedTable(40000, ','));
    // These two opens are not awaited, so each viewer is replaced while its work may still be
    // under way. Their workers have to end as well.
    h.window().openFile(h.dataPath("three.db"));
    h.window().openFile(h.dataPath("three.csv"));
    ASSERT_TRUE(h.open(h.dataPath("three.db")));
    EXPECT_GT(h.window().tablesShown(), 0);
    // Shows that workers are running at this point; without it the final zero could be reached
    // with none ever started.
    EXPECT_GT(backgroundThreads(), 0) << "the table's source and count workers";
    h.window().openFile(QString()); // deletes the last viewer, shows nothing
    // Polled, because a thread can stay in the system's list for a moment after it has been told
    // to stop.
    EXPECT_TRUE(h.waitUntil([&] { return backgroundThreads() == 0; }, 10000))
        << qPrintable(threadNames().join(", "));
}

} // namespace
