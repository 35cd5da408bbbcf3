// A database as a new user meets it, through the real plugin file in the
// preview host: views listed after the tables and paged like them, NULL
// told apart from empty text, and a cell's detail read whole (a long text,
// a BLOB's first bytes, a NULL) beside the table.
#include "ViewerHarness.h"

#include "ui/TableModel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// "people": row 1 with a 6,000-character bio over two lines and a PNG
// header followed by 6,000 zero bytes; row 2 with NULLs and an empty text.
// The view "names" lists name and bio.
void writeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    execSql(db,
            "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, bio TEXT, photo BLOB);"
            "INSERT INTO people VALUES(1, 'Ann', 'first line' || char(10) || replace(hex(zeroblob(2995)), '00', 'ab'),"
            "                          NULL);"
            "INSERT INTO people VALUES(2, '', NULL, NULL);"
            "CREATE VIEW names AS SELECT name, bio FROM people;");
    const QByteArray photo = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(6000, '\0');
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE people SET photo = ?1 WHERE id = 1", -1, &update, nullptr), SQLITE_OK);
    sqlite3_bind_blob(update, 1, photo.constData(), int(photo.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    sqlite3_close(db);
}

class ViewerCellDetail : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.ready()) << qPrintable(h.error());
        h.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
        writeDatabase(h.dataPath("people.db"));
        ASSERT_TRUE(h.open(h.dataPath("people.db")));
    }
    QTableView* view() const { return h.widgets().tableView(); }
    std::optional<vantor::CellDetailState> detail() const { return h.probe().state().detail; }
    QString detailText() const { return detail() ? detail()->text : QString(); }
    // Enter on a cell; waits until its detail is read.
    bool openDetail(int row, int column)
    {
        view()->setFocus();
        view()->setCurrentIndex(view()->model()->index(row, column));
        QTest::keyClick(view(), Qt::Key_Return);
        return h.waitUntil([&] { return detail() && detail()->phase != vantor::CellDetailState::Phase::Reading; });
    }

    ViewerHarness h;
};

TEST_F(ViewerCellDetail, TheDetailShowsTheWholeCellReadFromTheFile)
{
    using Kind = vantor::CellDetailState::Kind;
    const struct {
        int column;
        Kind kind;
        uint64_t bytes;
        QString text;
    } cases[] = {
        {2, Kind::Text, 0, "first line\n" + QString(5990, 'a').replace("aa", "ab")},
        {3, Kind::Blob, 6008, "00000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 00 00 00 00 00  |.PNG............|"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(openDetail(0, c.column)) << c.column;
        EXPECT_EQ(detail()->phase, vantor::CellDetailState::Phase::Shown) << c.column;
        EXPECT_EQ(detail()->kind, c.kind) << c.column;
        EXPECT_EQ(detail()->bytes, c.bytes) << c.column;
        if (c.bytes == 0)
            EXPECT_EQ(detailText(), c.text) << "the page held it shortened";
        else
            EXPECT_EQ(detailText().split('\n').first(), c.text);
    }
    EXPECT_EQ(detailText().split('\n').size(), 4096 / 16) << "the first 4 KiB of the BLOB";

    // NULL and empty text: the table tells them apart, the detail too.
    const QModelIndex null = view()->model()->index(1, 2), empty = view()->model()->index(1, 1);
    EXPECT_TRUE(null.data(bso::ui::NullCellRole).toBool());
    EXPECT_FALSE(empty.data(bso::ui::NullCellRole).toBool());
    EXPECT_EQ(null.data().toString(), "") << "a NULL has no text to copy or filter";
    ASSERT_TRUE(openDetail(1, 2));
    EXPECT_EQ(detail()->kind, Kind::Null);
    ASSERT_TRUE(openDetail(1, 1));
    EXPECT_EQ(detail()->kind, Kind::Text);
    EXPECT_EQ(detailText(), "");
}

TEST_F(ViewerCellDetail, TheDetailsTextIsSelectableAndCopiesItself)
{
    ASSERT_TRUE(openDetail(0, 2));
    auto* text = h.widgets().named<QPlainTextEdit>("cellDetailText");
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText("<untouched>");
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detailText()) << "the text's selection, not the table's cell";
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("first line\nabab"));

    // Ctrl+F still reaches the filter, and Escape closes the detail.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(h.widgets().searchEdit()->hasFocus());
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(h.widgets().named<QWidget>("cellDetail")->isVisible());
    EXPECT_FALSE(detail().has_value());
}

TEST_F(ViewerCellDetail, ViewsAreListedAfterTablesAndPagedLikeThem)
{
    QComboBox* list = h.widgets().tableCombo();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(h.probe().tables(), QStringList({"people", "names"}));
    EXPECT_EQ(h.probe().state().views, QStringList({"names"}));
    EXPECT_TRUE(list->itemData(1, Qt::ToolTipRole).toString().startsWith("View: names"));

    const int shown = h.window().tablesShown();
    ASSERT_TRUE(h.viewer()->openTable("names"));
    ASSERT_TRUE(h.waitForTable(shown, h.window().failures()));
    EXPECT_EQ(h.probe().columns(), QStringList({"name", "bio"}));
    ASSERT_TRUE(h.waitUntil([&] { return h.fact("Rows") == "2"; })) << "counted as a table is";

    // A view sorts by its pages' ORDER BY; the third click returns to its
    // own order.
    const auto click = [&] {
        const int sorted = h.window().tablesShown();
        h.viewer()->sortByColumn(0);
        return h.waitForTable(sorted, h.window().failures());
    };
    ASSERT_TRUE(click());
    ASSERT_TRUE(h.viewer()->state().sort.has_value());
    EXPECT_EQ(h.viewer()->rowNumbers(), QList<int64_t>({1, 2})) << "the empty name last, with its own number";
    ASSERT_TRUE(click());
    EXPECT_EQ(h.viewer()->rowNumbers(), QList<int64_t>({1, 2})) << "last in both directions";
    ASSERT_TRUE(click());
    EXPECT_FALSE(h.viewer()->state().sort.has_value());
    EXPECT_EQ(h.viewer()->rowNumbers(), QList<int64_t>({1, 2}));

    // A view has no row key: the detail shows what the page holds.
    ASSERT_TRUE(openDetail(0, 1));
    EXPECT_EQ(detail()->phase, vantor::CellDetailState::Phase::Shown);
    EXPECT_TRUE(detailText().endsWith(QString::fromUtf8("\xE2\x80\xA6"))) << "shortened on the page";
    EXPECT_TRUE(detail()->note.startsWith("Shortened"));
}

} // namespace
