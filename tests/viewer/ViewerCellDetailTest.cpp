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
    QTableView* view() const { return h.probe().tableView(); }
    QVariantMap detail() const { return h.probe().state().value("detail").toMap(); }
    QString detailText() const { return h.probe().named<QPlainTextEdit>("cellDetailText")->toPlainText(); }
    // Enter on a cell; waits until its detail is read.
    bool openDetail(int row, int column)
    {
        view()->setFocus();
        view()->setCurrentIndex(view()->model()->index(row, column));
        QTest::keyClick(view(), Qt::Key_Return);
        return h.waitUntil([&] { return !detail().isEmpty() && detail().value("state") != "reading"; });
    }

    ViewerHarness h;
};

TEST_F(ViewerCellDetail, TheDetailShowsTheWholeCellReadFromTheFile)
{
    const struct {
        int column;
        const char* kind;
        qulonglong bytes;
        QString text;
    } cases[] = {
        {2, "text", 0, "first line\n" + QString(5990, 'a').replace("aa", "ab")},
        {3, "blob", 6008, "00000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 00 00 00 00 00  |.PNG............|"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(openDetail(0, c.column)) << c.kind;
        EXPECT_EQ(detail().value("state"), "shown") << c.kind;
        EXPECT_EQ(detail().value("kind"), c.kind);
        EXPECT_EQ(detail().value("bytes").toULongLong(), c.bytes);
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
    EXPECT_EQ(detail().value("kind"), "null");
    ASSERT_TRUE(openDetail(1, 1));
    EXPECT_EQ(detail().value("kind"), "text");
    EXPECT_EQ(detailText(), "");
}

TEST_F(ViewerCellDetail, TheDetailsTextIsSelectableAndCopiesItself)
{
    ASSERT_TRUE(openDetail(0, 2));
    auto* text = h.probe().named<QPlainTextEdit>("cellDetailText");
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText("<untouched>");
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detailText()) << "the text's selection, not the table's cell";
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("first line\nabab"));

    // Ctrl+F still reaches the filter, and Escape closes the detail.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(h.probe().searchEdit()->hasFocus());
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(h.probe().named<QWidget>("cellDetail")->isVisible());
    EXPECT_FALSE(h.probe().state().value("detail").isValid());
}

TEST_F(ViewerCellDetail, ViewsAreListedAfterTablesAndPagedLikeThem)
{
    QComboBox* list = h.probe().tableCombo();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(h.probe().tables(), QStringList({"people", "names"}));
    EXPECT_EQ(h.probe().state().value("views").toStringList(), QStringList({"names"}));
    EXPECT_TRUE(list->itemData(1, Qt::ToolTipRole).toString().startsWith("View: names"));

    const int shown = h.window().tablesShown();
    list->setCurrentIndex(1);
    emit list->activated(1);
    ASSERT_TRUE(h.waitForTable(shown, h.window().failures()));
    EXPECT_EQ(h.probe().columns(), QStringList({"name", "bio"}));
    ASSERT_TRUE(h.waitUntil([&] { return h.fact("Rows") == "2"; })) << "counted as a table is";

    emit view()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(h.probe().statusText(), "Sorting is not supported for views");

    // A view has no row key: the detail shows what the page holds.
    ASSERT_TRUE(openDetail(0, 1));
    EXPECT_EQ(detail().value("state"), "shown");
    EXPECT_TRUE(detailText().endsWith(QString::fromUtf8("\xE2\x80\xA6"))) << "shortened on the page";
    EXPECT_TRUE(h.probe().named<QLabel>("cellDetailKind")->text().startsWith("Shortened"));
}

} // namespace
