// The filter row driven as a user drives it, over the real CSV engine:
// conditions typed into the fields filter the whole file together (and
// with the search bar's text), a refused one changes nothing and says why,
// "Filter by Selection" and the profile's clicks fill a field, Ctrl+Shift+F
// shows and hides the row, and the conditions follow the view's columns.
#include "plugin/Brisolo.h"

#include "contract/ViewOptions.h"
#include "host/ViewerProbe.h"
#include "tests/ViewerWidgets.h"
#include "ui/FilterRow.h"
#include "ui/TableRenderer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 600;
const char* const kCities[] = {"Lyon", "Oslo", "Porto"};
enum Column { Id, Amount, City, Note };

// Row i (1-based): i, an amount of 10·i, a city (Lyon on every third row),
// and a note that holds the row's number in words of digits.
QStringList rowOf(int i)
{
    return {QString::number(i), QString::number(i * 10), kCities[i % 3], QString("note %1").arg(i)};
}

QString writeCsv(const QString& path, const QString& amountName = "amount")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QString("id,%1,city,note\n").arg(amountName).toUtf8());
    for (int i = 1; i <= kRows; ++i)
        file.write(rowOf(i).join(',').toUtf8() + "\n");
    return path;
}

// The rows' numbers that meet `keep`, in the file's order.
QList<qint64> rowsWhere(const std::function<bool(const QStringList&)>& keep)
{
    QList<qint64> rows;
    for (int i = 1; i <= kRows; ++i) {
        if (keep(rowOf(i)))
            rows << i;
    }
    return rows;
}

class ViewerFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = writeCsv(dir.filePath("rows.csv"));
        ASSERT_FALSE(path.isEmpty());
        auto* outer = new QVBoxLayout(&host);
        outer->addWidget(viewer);
        open(path);
        host.resize(1000, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_TRUE(loaded());
    }

    void open(const QString& file)
    {
        options.setPath(file);
        viewer->setOptions(&options);
        viewer->loadImpl(qobject_cast<QBoxLayout*>(viewer->layout()), nullptr);
    }
    bool loaded()
    {
        return QTest::qWaitFor([&] { return probe.total() == kRows && !probe.busy(); }, 30000);
    }
    bool filtered()
    {
        return QTest::qWaitFor([&] { return probe.search() && probe.search()->complete && !probe.busy(); }, 30000);
    }
    bool settle()
    {
        return QTest::qWaitFor([&] { return !probe.busy(); }, 30000);
    }
    bso::ui::FilterRow* row() const { return host.findChild<bso::ui::FilterRow*>(); }
    // Types into the field of `column` and presses Enter, as a user does.
    void type(int column, const QString& text)
    {
        QLineEdit* field = row()->fieldOf(column);
        ASSERT_NE(field, nullptr) << "no field for column " << column;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QList<qint64> shownRows() const
    {
        QList<qint64> numbers;
        for (const QJsonValue& n : probe.rowNumbers())
            numbers << qint64(n.toDouble());
        return numbers;
    }
    QList<vantor::FilterState> filters() const { return viewer->automation().state().filters; }

    QTemporaryDir dir;
    QString path;
    ViewOptions options;
    QWidget host;
    Brisolo* viewer = new Brisolo(&host);
    ViewerProbe probe{viewer};
    ViewerWidgets widgets{&host};
};

TEST_F(ViewerFilterTest, TwoConditionsFilterTheFileAndARefusedOneChangesNothing)
{
    ASSERT_TRUE(viewer->automation().setFilter(Amount, ">5000"));
    ASSERT_TRUE(filtered());
    ASSERT_TRUE(row()->isVisible()) << "a condition shows the row";
    type(City, "=Lyon");
    ASSERT_TRUE(QTest::qWaitFor([&] { return filters().size() == 2; }, 1000));
    ASSERT_TRUE(filtered());

    const QList<qint64> expected =
        rowsWhere([](const QStringList& r) { return r[Amount].toInt() > 5000 && r[City] == "Lyon"; });
    EXPECT_EQ(probe.total(), expected.size());
    EXPECT_EQ(shownRows(), expected);
    EXPECT_EQ(probe.rows().at(0).toArray().at(Id).toString(), QString::number(expected.first()));
    EXPECT_TRUE(probe.statusText().startsWith(QString("[Filtered: %1 rows]").arg(expected.size())))
        << qPrintable(probe.statusText());
    EXPECT_EQ(row()->state(City), bso::ui::FilterRow::FieldState::Accepted);

    // A condition that cannot be read: marked, reported, and the view stays.
    type(Id, ">abc");
    ASSERT_TRUE(settle());
    const QList<vantor::FilterState> now = filters();
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0], (vantor::FilterState{"id", ">abc", false, "Not a number: abc"}));
    EXPECT_EQ(now[1], (vantor::FilterState{"amount", ">5000", true, {}}));
    EXPECT_EQ(now[2], (vantor::FilterState{"city", "=Lyon", true, {}}));
    EXPECT_EQ(row()->state(Id), bso::ui::FilterRow::FieldState::Refused);
    EXPECT_EQ(probe.total(), expected.size());
    EXPECT_EQ(shownRows(), expected);

    // Escape in a field with nothing running empties it; the others hold.
    QTest::keyClick(row()->fieldOf(Amount), Qt::Key_Escape);
    ASSERT_TRUE(filtered());
    EXPECT_EQ(probe.total(), rowsWhere([](const QStringList& r) { return r[City] == "Lyon"; }).size());
    EXPECT_EQ(filters().size(), 2);
    EXPECT_TRUE(row()->condition(Amount).isEmpty());
}

TEST_F(ViewerFilterTest, ConditionsHoldTogetherWithTheSearchBarsText)
{
    ASSERT_TRUE(viewer->automation().setFilter(City, "=Porto"));
    ASSERT_TRUE(filtered());
    QLineEdit* bar = widgets.searchEdit();
    bar->setFocus();
    QTest::keyClicks(bar, "note 5");
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.search() && probe.search()->text == "note 5"; }, 5000));
    ASSERT_TRUE(filtered());
    EXPECT_EQ(shownRows(), rowsWhere([](const QStringList& r) { return r[City] == "Porto" && r[Note].contains("note 5"); }));
    EXPECT_TRUE(probe.statusText().contains("matches in file")) << qPrintable(probe.statusText());

    // Without the text, the condition alone.
    bar->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.search() && probe.search()->text.isEmpty(); }, 5000));
    ASSERT_TRUE(filtered());
    EXPECT_EQ(probe.total(), rowsWhere([](const QStringList& r) { return r[City] == "Porto"; }).size());
    // Without the condition, every row.
    ASSERT_TRUE(viewer->automation().setFilter(City, ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.search() && probe.total() == kRows && !probe.busy(); }, 30000));
}

TEST_F(ViewerFilterTest, FilterBySelectionAndAProfileValueFillTheColumnsField)
{
    QTableView* view = widgets.tableView();
    view->setCurrentIndex(view->model()->index(0, City));
    host.findChild<bso::ui::TableRenderer*>()->filterBySelection();
    ASSERT_TRUE(filtered());
    // Row 1's city.
    EXPECT_EQ(filters(), (QList<vantor::FilterState>{{"city", "=Oslo", true, {}}}));
    EXPECT_EQ(row()->condition(City), "=Oslo");
    EXPECT_TRUE(widgets.searchEdit()->text().isEmpty()) << "the search bar is left alone";
    EXPECT_EQ(probe.total(), rowsWhere([](const QStringList& r) { return r[City] == "Oslo"; }).size());

    // The profile of the filtered view: its one value, clicked, is the
    // same condition; a bar of amounts fills the other field.
    ASSERT_TRUE(viewer->automation().profileColumn(Amount));
    const auto profile = [&] { return viewer->automation().state().profile; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() && profile()->ended(); }, 30000));
    ASSERT_FALSE(profile()->histogram.isEmpty());
    const auto bin = profile()->histogram.first();
    ASSERT_TRUE(viewer->automation().filterByProfileBin(0));
    ASSERT_TRUE(filtered());
    const QString range = row()->condition(Amount);
    EXPECT_EQ(range, QString("%1..%2").arg(bin.from).arg(bin.to));
    EXPECT_EQ(probe.total(), rowsWhere([&](const QStringList& r) {
                                 const double amount = r[Amount].toDouble();
                                 return r[City] == "Oslo" && amount >= bin.from && amount <= bin.to;
                             }).size());

    ASSERT_TRUE(viewer->automation().profileColumn(City));
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() && profile()->column == "city" && profile()->ended(); }, 30000));
    ASSERT_TRUE(viewer->automation().filterByProfileValue(0));
    ASSERT_TRUE(filtered());
    EXPECT_EQ(row()->condition(City), "=Oslo");
}

TEST_F(ViewerFilterTest, CtrlShiftFShowsTheRowAtTheCurrentColumnAndHidesIt)
{
    EXPECT_FALSE(viewer->automation().state().filterRowShown) << "hidden until asked for";
    QTableView* view = widgets.tableView();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(2, Note));
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(viewer->automation().state().filterRowShown);
    ASSERT_NE(row()->fieldOf(Note), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), row()->fieldOf(Note));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(viewer->automation().state().filterRowShown);
    EXPECT_FALSE(row()->isVisible());
}

TEST_F(ViewerFilterTest, TheSameFileReadAgainKeepsItsConditionsByColumnNameAndAnotherFileForgetsThem)
{
    ASSERT_TRUE(viewer->automation().setFilter(Amount, "<=100"));
    ASSERT_TRUE(viewer->automation().setFilter(City, "=Lyon"));
    ASSERT_TRUE(filtered());

    // The file changes under the view: its amounts are "total" now.
    ASSERT_FALSE(writeCsv(path, "total").isEmpty());
    open(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.search() && probe.search()->complete && !probe.busy(); }, 30000));
    const QList<vantor::FilterState> now = filters();
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now[0], (vantor::FilterState{"city", "=Lyon", true, {}}));
    EXPECT_EQ(now[1], (vantor::FilterState{"amount", "<=100", false, "No column named amount"}));
    EXPECT_EQ(probe.total(), rowsWhere([](const QStringList& r) { return r[City] == "Lyon"; }).size());
    // The row has no field for it, so its note says it.
    auto* note = row()->findChild<QLabel*>("filterNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "amount: No column named amount");

    const QString other = writeCsv(dir.filePath("other.csv"));
    open(other);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(filters().isEmpty());
    EXPECT_FALSE(probe.search().has_value());
    EXPECT_TRUE(row()->condition(City).isEmpty());
    EXPECT_FALSE(note->isVisible());
}

} // namespace
