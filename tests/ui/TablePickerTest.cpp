/*
 * Checks a table picker through its public calls, its child widgets and simulated input, in a
 * window that is really shown. Tests build their own Fixture, then fill the picker with names() or
 * give it a theme. The results are read back from the filter field, the list or a signal spy.
 */
#include "ui/TablePicker.h"

#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace bso::ui;

namespace {

struct Fixture {
    QWidget window;
    // The window owns the picker as its parent, and the two child lookups below need the picker
    // built first, so the order of these members matters.
    TablePicker* picker = new TablePicker(&window);
    QLineEdit* filter = picker->findChild<QLineEdit*>();
    QListWidget* list = picker->findChild<QListWidget*>();

    Fixture()
    {
        window.resize(360, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QStringList visibleItems() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden())
                out << list->item(i)->text();
        return out;
    }
};

QList<QString> names(int n)
{
    // names(3) cuts the fixed names to the leading three; names(11) keeps all five and adds "t5"
    // to "t10", none of which contains "ord".
    QList<QString> out{"orders", "ORDER_LINES", "customers", "Reorder", "items"};
    for (int i = out.size(); i < n; ++i)
        out << QStringLiteral("t%1").arg(i);
    return out.mid(0, n);
}

} // namespace

TEST(TablePicker, FilterFieldAppearsForMoreThanTenTablesAndFilters)
{
    Fixture f;
    f.picker->setTables(names(10));
    EXPECT_TRUE(f.filter->isHidden());
    EXPECT_EQ(f.list->count(), 10);
    f.picker->setTables(names(11));
    EXPECT_FALSE(f.filter->isHidden());
    EXPECT_EQ(f.list->item(0)->text(), "orders");
    EXPECT_FALSE(f.list->item(0)->icon().isNull());
    EXPECT_TRUE(f.list->item(0)->toolTip().isEmpty());

    QTest::keyClicks(f.filter, "ord");
    // Matching ignores case and looks inside the name: "ORDER_LINES" and "Reorder" both pass for
    // "ord".
    EXPECT_EQ(f.visibleItems(), QStringList({"orders", "ORDER_LINES", "Reorder"}));
    // A filter text kept across the new list would leave 3 of the 12 rows visible.
    f.picker->setTables(names(12));
    EXPECT_EQ(f.filter->text(), "");
    EXPECT_EQ(f.visibleItems().size(), 12);
    f.picker->clear();
    EXPECT_EQ(f.list->count(), 0);
}

TEST(TablePicker, ClickAndActivationReportTheTable)
{
    Fixture f;
    f.picker->setTables(names(3));
    QSignalSpy selected(f.picker, &TablePicker::tableSelected);
    const QRect rect = f.list->visualItemRect(f.list->item(2));
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).toString(), "customers");

    f.list->setFocus();
    // Setting the row from code must not report a table by itself: only the key press may bring
    // the count from 1 to 2.
    f.list->setCurrentRow(1);
    QTest::keyClick(f.list, Qt::Key_Return);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.last().at(0).toString(), "ORDER_LINES");
}

TEST(TablePicker, ThemeSetsColoursAndSizes)
{
    Fixture f;
    f.picker->updateTheme(true, 1.0);
    // Alpha runs from 0 to 255 here, so the selection tint is about 22 % in the dark theme and,
    // with 34, about 13 % in the light one.
    EXPECT_TRUE(f.list->styleSheet().contains("QListWidget::item:selected { background-color: rgba(2, 136, 209, 56);"));
    EXPECT_TRUE(f.list->styleSheet().contains("color: #eeeeee;"));
    f.picker->updateTheme(false, 2.0);
    EXPECT_TRUE(f.list->styleSheet().contains("rgba(2, 136, 209, 34)"));
    EXPECT_TRUE(f.list->styleSheet().contains("font-size: 28px;"));
    EXPECT_EQ(f.list->iconSize(), QSize(40, 40));
    EXPECT_EQ(f.filter->height(), 60);
    EXPECT_EQ(f.filter->styleSheet(),
              "QLineEdit { background-color: #ffffff; border: 1px solid #e0e0e0; border-radius: 12px; color: #212121; "
              "padding: 8px 18px; selection-background-color: #0288d1; placeholder-text-color: #757575; }"
              "QLineEdit:focus { border-color: #0288d1; }");
    EXPECT_EQ(f.picker->layout()->contentsMargins(), QMargins(64, 56, 64, 56));
}
