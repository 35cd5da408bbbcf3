// The cell detail pane and what it shows, the hex dump of a BLOB's first
// bytes, the NULL mark of the table's cells and the "view" tag of the table
// list.
#include "TestTables.h"

#include "ui/CellDetailPane.h"
#include "ui/HexDump.h"
#include "ui/TableCellDelegate.h"
#include "ui/TableListDelegate.h"
#include "ui/TableModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// The options the table's cells are painted with.
class OptionsOf : public TableCellDelegate {
public:
    // initStyleOption() is protected in Qt's delegates, so a subclass is what lets a test read the
    // text, font and palette a cell would get without painting it.
    QStyleOptionViewItem of(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        // A view normally fills in the palette before the delegate sees the option. There is no
        // view here, so the application's palette takes its place, and the colour test compares
        // with that same palette.
        option.palette = QGuiApplication::palette();
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

TEST(HexDump, SixteenBytesALineWithOffsetsAndText)
{
    // The first byte string is given its length because it holds zero bytes, at which a length
    // taken from the literal would stop. In the second, 0x7e still prints as ~ while 0x7f becomes
    // a dot, and the short last line is padded so that its text column stays aligned.
    const struct {
        QByteArray bytes;
        QString dump;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "00000000  89 50 4e 47 0d 0a 1a 0a  00 00 00 0d 49 48 44 52  |.PNG........IHDR|"},
        {QByteArray("0123456789abcdefXY~\x7f", 20),
         "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
         "00000010  58 59 7e 7f                                       |XY~.|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexDump(c.bytes), c.dump) << c.bytes.toHex().constData();
    // 4,096 bytes make 256 lines, the last of which starts at 255 × 16 = 4080 = 0xff0. A line
    // break after the last line would make last() empty.
    EXPECT_TRUE(hexDump(QByteArray(4096, 'x')).split('\n').last().startsWith("00000ff0"));
}

TEST(CellDetailPane, ShowsTheCellAsItIsAndClosesOnEscape)
{
    QWidget window;
    auto* pane = new CellDetailPane(&window);
    // A child of a hidden window is never visible, so without this the closing check on
    // isVisible() would pass whatever Escape did.
    window.show();
    auto* text = pane->findChild<QPlainTextEdit*>("cellDetailText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());

    pane->showPageCell("bio \u00B7 row 2", QString(4096, 'x') + "\u2026", true);
    pane->showReading();
    EXPECT_EQ(pane->state(), CellDetailPane::State::Reading);
    EXPECT_EQ(pane->findChild<QLabel*>("cellDetailTitle")->text(), "bio \u00B7 row 2");
    pane->showText("first line\nsecond line");
    EXPECT_EQ(pane->state(), CellDetailPane::State::Shown);
    EXPECT_EQ(pane->text(), "first line\nsecond line") << "the whole text, line breaks kept";

    pane->findChild<QPushButton*>("cellDetailCopy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");

    // A text longer than the area lays out shows its start, never half a
    // surrogate pair, and is copied whole; characters are counted as such.
    const QString clef = QStringLiteral("\U0001D11E");
    // The clef takes two UTF-16 units, at indexes 524,287 and 524,288. A cut after 512 × 1024
    // units would fall between them, so the shown text has to end one unit earlier.
    const QString longText = QString(512 * 1024 - 1, 'x') + clef + QString(100000, 'y');
    pane->showText(longText);
    EXPECT_EQ(pane->text(), QString(512 * 1024 - 1, 'x'));
    // size() counts UTF-16 units, 624,289 here, and the clef is two of them but one character,
    // hence the 1 taken off. %L1 groups digits by the default locale, so the number is built
    // rather than written out.
    EXPECT_TRUE(pane->kindText().contains(QStringLiteral("%L1 characters").arg(longText.size() - 1)))
        << qPrintable(pane->kindText());
    EXPECT_TRUE(pane->kindText().contains("Copy takes all")) << qPrintable(pane->kindText());
    pane->findChild<QPushButton*>("cellDetailCopy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);
    // A run without spaces wraps anywhere (at word boundaries first, Qt
    // takes seconds over such a run); prose wraps at its spaces.
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAnywhere);
    pane->showText("first line\nsecond line");
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // The first argument is the BLOB's full size and the second only its first bytes, so the dump
    // covers two bytes while the kind line names 10,000.
    pane->showBlob(10000, QByteArray("\x01\x02", 2));
    EXPECT_EQ(pane->text(), "00000000  01 02                                             |..|");
    EXPECT_TRUE(pane->kindText().contains(QStringLiteral("%L1").arg(10000))) << qPrintable(pane->kindText());
    pane->showNull("n \u00B7 row 3");
    EXPECT_EQ(pane->text(), "") << "a NULL is no text to copy";
    // The word NULL is only the editor's placeholder, which keeps it apart from a cell whose text
    // really is "NULL".
    EXPECT_EQ(text->placeholderText(), "NULL");

    // The failure needs a page text to fall back on, so the cell is shown first.
    pane->showPageCell("t", "cut\u2026", true);
    pane->showFailure("Row no longer exists");
    EXPECT_EQ(pane->state(), CellDetailPane::State::Failed);
    EXPECT_EQ(pane->text(), "cut\u2026") << "the page's text stays";
    EXPECT_TRUE(pane->kindText().contains("Row no longer exists"));

    QSignalSpy closed(pane, &CellDetailPane::closed);
    // The key goes to the read-only editor, not to the pane, so Escape has to work while the text
    // has the focus.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(pane->isVisible());
}

// Both cells hold the same empty string and only the table's null flags tell them apart. The mark,
// its italics and its colour exist only in the option the delegate fills; the model goes on giving
// empty text.
TEST(TableCellDelegate, ANullCellShowsADimItalicMarkAndEmptyTextDoesNot)
{
    auto table = makeTable({{"a", ColumnType::String}, {"b", ColumnType::String}}, {{"", ""}});
    table->nulls = {{true, false}};
    TableModel model;
    model.setTableData(table, true, 0);
    ASSERT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "") << "its text stays empty";
    const OptionsOf delegate;
    const QStyleOptionViewItem null = delegate.of(model.index(0, 0));
    EXPECT_EQ(null.text, "NULL");
    EXPECT_TRUE(null.font.italic());
    EXPECT_EQ(null.palette.color(QPalette::Text), QGuiApplication::palette().color(QPalette::PlaceholderText));
    const QStyleOptionViewItem empty = delegate.of(model.index(0, 1));
    EXPECT_EQ(empty.text, "");
    EXPECT_FALSE(empty.font.italic());
}

TEST(TableListDelegate, AViewIsWiderByItsTag)
{
    QStandardItemModel list;
    list.appendRow(new QStandardItem("orders"));
    // Both rows have the same name, so a difference in width can only come from the view role.
    list.appendRow(new QStandardItem("orders"));
    list.setData(list.index(1, 0), true, TableListDelegate::kIsViewRole);
    const TableListDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QGuiApplication::font();
    const int table = delegate.sizeHint(option, list.index(0, 0)).width();
    const int view = delegate.sizeHint(option, list.index(1, 0)).width();
    // Half the tag's width is a lower bound that leaves room for a smaller tag font or other
    // padding.
    EXPECT_GT(view, table + QFontMetrics(option.font).horizontalAdvance(TableListDelegate::viewTag()) / 2);
}
