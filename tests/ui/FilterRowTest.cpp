// The filter row under a table's header: each field stays under its
// section as sections are resized, moved and scrolled and as the row
// headers widen; Enter and Escape are reported with the field's column; a
// refused condition is framed and its reason shown under the row; a table
// of 2,000 columns has fields only for the sections on screen.
#include "RendererFixture.h"

#include "ui/FilterRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using bso::ui::FilterRow;
using bso::ui::test::RendererFixture;

QStringList namesOf(int columns)
{
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << QString("c%1").arg(c);
    return names;
}

struct FilterRowFixture : RendererFixture {
    FilterRow* row = nullptr;

    explicit FilterRowFixture(int columns, int rows = 3)
    {
        const auto table = bso::ui::test::makeGrid(rows, columns);
        renderer->setPageData(table, std::vector<bso::core::RefetchKey>(static_cast<size_t>(rows)),
                              std::vector<std::vector<bool>>(static_cast<size_t>(rows),
                                                             std::vector<bool>(static_cast<size_t>(columns))),
                              0);
        row = new FilterRow(header());
        renderer->setHeaderStrip(row);
        row->setColumns(namesOf(columns));
        row->show();
        settle();
    }

    // The header and the table lay themselves out again in posted events.
    void settle() const { QTest::qWait(20); }

    // How far the field of `column` lies from its section, left edge and
    // right edge, in pixels on screen; nullopt when it has no field.
    std::optional<std::pair<int, int>> offsetFromSection(int column) const
    {
        QLineEdit* field = row->fieldOf(column);
        if (!field || !field->isVisible())
            return std::nullopt;
        const int sectionLeft =
            header()->viewport()->mapToGlobal(QPoint(header()->sectionViewportPosition(column), 0)).x();
        const int sectionRight = sectionLeft + header()->sectionSize(column);
        const int fieldLeft = field->mapToGlobal(QPoint(0, 0)).x();
        return std::pair{fieldLeft - sectionLeft, sectionRight - (fieldLeft + field->width())};
    }

    void expectUnderSections(const char* when) const
    {
        for (int c = 0; c < row->columnCount(); ++c) {
            const int left = header()->sectionViewportPosition(c);
            if (header()->isSectionHidden(c) || left < 0 || left + header()->sectionSize(c) > header()->viewport()->width())
                continue;
            const auto offset = offsetFromSection(c);
            ASSERT_TRUE(offset.has_value()) << when << ": no field for column " << c;
            EXPECT_TRUE(offset->first >= 0 && offset->first <= 2 && offset->second >= 0 && offset->second <= 2)
                << when << ": column " << c << " is off by " << offset->first << ", " << offset->second;
        }
    }
};

TEST(FilterRow, FieldsStayUnderTheirSectionsAsTheyAreResizedMovedAndScrolled)
{
    FilterRowFixture f(12);
    f.expectUnderSections("at first");

    // Under the sections, above the cells.
    QLineEdit* field = f.row->fieldOf(0);
    ASSERT_NE(field, nullptr);
    const int fieldTop = field->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_GE(fieldTop, f.header()->viewport()->mapToGlobal(QPoint(0, f.header()->viewport()->height())).y());
    EXPECT_GE(f.view->viewport()->mapToGlobal(QPoint(0, 0)).y(), fieldTop + field->height());

    f.header()->resizeSection(1, 260);
    f.expectUnderSections("after a resize");
    f.header()->moveSection(0, 3);
    f.expectUnderSections("after a move");
    f.header()->hideSection(2);
    f.settle();
    f.expectUnderSections("after hiding a section");
    EXPECT_EQ(f.row->fieldOf(2), nullptr);
    f.view->horizontalScrollBar()->setValue(f.view->horizontalScrollBar()->maximum());
    f.expectUnderSections("after scrolling");
    EXPECT_NE(f.row->fieldOf(11), nullptr);
    // Wider row headers push the sections right.
    f.renderer->setRowNumbers({1000000000, 2000000000, 3000000000});
    f.settle();
    f.expectUnderSections("after the row headers widened");
}

TEST(FilterRow, EnterAndEscapeAreReportedWithTheFieldsColumn)
{
    FilterRowFixture f(4);
    QSignalSpy entered(f.row, &FilterRow::conditionEntered);
    QSignalSpy escaped(f.row, &FilterRow::escapePressed);
    QLineEdit* field = f.row->fieldOf(2);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, ">100");
    EXPECT_EQ(f.row->condition(2), ">100") << "typing keeps the text per column";
    EXPECT_TRUE(entered.isEmpty()) << "only Enter applies";
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.at(0).at(0).toInt(), 2);
    EXPECT_EQ(entered.at(0).at(1).toString(), ">100");
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_EQ(escaped.count(), 1);
    EXPECT_EQ(escaped.at(0).at(0).toInt(), 2);
}

TEST(FilterRow, ARefusedFieldIsFramedAndItsReasonShownUnderTheRow)
{
    FilterRowFixture f(4);
    auto* note = f.row->findChild<QLabel*>("filterNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    const int cellsTop = f.view->viewport()->mapToGlobal(QPoint(0, 0)).y();

    f.row->setCondition(1, ">x");
    f.row->setRefused(1, "Not a number: x");
    f.row->setCondition(3, "Lyon");
    f.row->setAccepted(3);
    f.settle();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "c1: Not a number: x");
    QLineEdit* refused = f.row->fieldOf(1);
    QLineEdit* accepted = f.row->fieldOf(3);
    ASSERT_TRUE(refused && accepted);
    EXPECT_TRUE(refused->toolTip().contains("Not a number: x"));
    EXPECT_TRUE(refused->styleSheet().contains("2px solid")) << qPrintable(refused->styleSheet());
    EXPECT_TRUE(accepted->font().bold());
    EXPECT_FALSE(f.row->fieldOf(0)->font().bold());
    // The note takes a line of its own: the cells move down, not under it.
    EXPECT_GE(f.view->viewport()->mapToGlobal(QPoint(0, 0)).y(), note->mapToGlobal(QPoint(0, note->height())).y());
    EXPECT_GT(f.view->viewport()->mapToGlobal(QPoint(0, 0)).y(), cellsTop);

    // A new condition in the field is no longer refused; the note goes.
    f.row->setCondition(1, ">5");
    f.row->setAccepted(1);
    f.settle();
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(f.row->state(1), FilterRow::FieldState::Accepted);
    f.expectUnderSections("after the note went");
}

TEST(FilterRow, TwoThousandColumnsHaveFieldsOnlyForTheSectionsOnScreen)
{
    constexpr int kColumns = 2000;
    FilterRowFixture f(kColumns);
    const qsizetype onScreen = f.row->findChildren<QLineEdit*>().size();
    EXPECT_LT(onScreen, 40);
    f.row->setCondition(1995, "=1995");
    f.row->setCondition(0, "=0");

    f.view->horizontalScrollBar()->setValue(f.view->horizontalScrollBar()->maximum());
    f.expectUnderSections("at the end");
    ASSERT_NE(f.row->fieldOf(kColumns - 1), nullptr);
    ASSERT_NE(f.row->fieldOf(1995), nullptr);
    EXPECT_EQ(f.row->fieldOf(1995)->text(), "=1995");
    EXPECT_EQ(f.row->fieldOf(0), nullptr);
    EXPECT_LE(f.row->findChildren<QLineEdit*>().size(), onScreen + 2) << "the fields are reused";

    // Back at the start, each field shows its own column's text.
    f.view->horizontalScrollBar()->setValue(0);
    ASSERT_NE(f.row->fieldOf(0), nullptr);
    EXPECT_EQ(f.row->fieldOf(0)->text(), "=0");
    EXPECT_EQ(f.row->fieldOf(1)->text(), "");
    f.expectUnderSections("back at the start");
}

} // namespace
