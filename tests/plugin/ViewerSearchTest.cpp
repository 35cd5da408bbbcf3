// The viewer's whole-file search driven as a user drives it: Enter in the
// search bar filters the whole file, the row header shows the rows' numbers
// in the file, the matches are marked, Escape returns to the page left,
// "Go to" reaches a row, a refused pattern changes nothing, and the host's
// facts stay the file's.
#include "plugin/Brisolo.h"

#include "contract/HostProtocol.h"
#include "contract/ViewOptions.h"
#include "HostCommands.h"
#include "host/ViewerProbe.h"
#include "tests/ViewerWidgets.h"
#include "ui/MatchHighlightDelegate.h"
#include "ui/ProfilePane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 2000;

// Row i (1-based) is "i,name-i,<tag>" with the tag "hit" on every seventh
// row and a quoted line break in every 500th.
QString writeCsv(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("rows.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("id,name,tag\n");
    for (int i = 1; i <= kRows; ++i) {
        const QByteArray tag = i % 500 == 0 ? "\"line\nhit\"" : (i % 7 == 0 ? "hit" : "miss");
        file.write(QByteArray::number(i) + ",name-" + QByteArray::number(i) + "," + tag + "\n");
    }
    return path;
}

class ViewerSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = writeCsv(dir);
        ASSERT_FALSE(path.isEmpty());
        options.setPath(path);
        auto* outer = new QVBoxLayout(&host);
        outer->addWidget(viewer);
        viewer->setOptions(&options);
        viewer->loadImpl(qobject_cast<QBoxLayout*>(viewer->layout()), nullptr);
        host.resize(900, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.total() == kRows && !probe.busy(); }, 30000))
            << qPrintable(probe.statusText());
    }

    bool settle()
    {
        return QTest::qWaitFor([&] { return !probe.busy(); }, 30000);
    }
    bool searchDone()
    {
        return QTest::qWaitFor([&] { return probe.search() && probe.search()->complete && !probe.busy(); }, 30000);
    }
    QList<qint64> rowNumbers() const
    {
        QList<qint64> numbers;
        for (const QJsonValue& n : probe.rowNumbers())
            numbers << qint64(n.toDouble());
        return numbers;
    }
    bool marking() const
    {
        auto* delegate = qobject_cast<bso::ui::MatchHighlightDelegate*>(widgets.tableView()->itemDelegate());
        return delegate && delegate->hasMatcher();
    }

    QTemporaryDir dir;
    QString path;
    ViewOptions options;
    QWidget host;
    Brisolo* viewer = new Brisolo(&host);
    QSignalSpy commands{viewer, SIGNAL(sigCommand(view_command_type, QVariant))};
    ViewerProbe probe{viewer};
    ViewerWidgets widgets{&host};
};

TEST_F(ViewerSearchTest, EnterFiltersTheWholeFileAndEscapeReturnsToThePageLeft)
{
    ASSERT_TRUE(viewer->automation().movePage(vantor::PageMove::Next));
    ASSERT_TRUE(settle());
    QLineEdit* edit = widgets.searchEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "HIT");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(searchDone()) << qPrintable(probe.statusText());

    // Every seventh row, and the four whose tag holds a line break (none of
    // them a seventh row).
    const int expected = kRows / 7 + 4;
    EXPECT_EQ(probe.total(), expected);
    EXPECT_EQ(probe.page(), 1);
    const QList<qint64> numbers = rowNumbers();
    ASSERT_GE(numbers.size(), 3);
    EXPECT_EQ(numbers.mid(0, 3), (QList<qint64>{7, 14, 21}));
    EXPECT_EQ(probe.rows().at(0).toArray().at(0).toString(), "7");
    EXPECT_TRUE(marking());
    EXPECT_TRUE(probe.statusText().startsWith(QString("[%1 matches in file]").arg(expected)))
        << qPrintable(probe.statusText());
    EXPECT_TRUE(fact(commands, "Rows").startsWith(QLocale().toString(kRows))) << "the host's facts are the file's";

    // Escape empties the box, and the whole file is back at page 2.
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.search() && probe.total() == kRows && !probe.busy(); },
                                30000));
    EXPECT_EQ(probe.page(), 2);
    EXPECT_EQ(rowNumbers().value(0), 501);
    EXPECT_FALSE(marking());
}

TEST_F(ViewerSearchTest, GoToReachesARowOfTheViewAndARefusedPatternChangesNothing)
{
    QTest::keyClick(viewer, Qt::Key_G, Qt::ControlModifier);
    auto* edit = host.findChild<QLineEdit*>("goToEdit");
    ASSERT_TRUE(edit && edit->isVisible());
    EXPECT_EQ(host.findChild<QComboBox*>("goToTarget")->currentIndex(), 0) << "Ctrl+G asks for a row";
    edit->setText("1,234");
    emit edit->returnPressed();
    ASSERT_TRUE(settle());
    EXPECT_EQ(probe.page(), 3);
    EXPECT_EQ(rowNumbers().value(0), 1001);

    widgets.searchEdit()->setText("(");
    host.findChild<QToolButton*>("regexToggle")->click();
    host.findChild<QToolButton*>("wholeFileButton")->click();
    EXPECT_TRUE(probe.statusText().contains("missing )")) << qPrintable(probe.statusText());
    EXPECT_FALSE(probe.search().has_value());
    EXPECT_EQ(probe.page(), 3);
    EXPECT_EQ(probe.total(), kRows);
}

TEST_F(ViewerSearchTest, CtrlIProfilesTheCurrentColumnAndAClickOnAValueFiltersToExactlyIt)
{
    using Phase = vantor::ProfileState::Phase;
    const auto profile = [&] { return viewer->automation().state().profile; };
    QTableView* view = widgets.tableView();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 2));
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() && profile()->phase == Phase::Complete; }, 30000));
    EXPECT_EQ(profile()->column, "tag");
    EXPECT_FALSE(profile()->overView);
    EXPECT_EQ(profile()->distinct, 3u);
    const uint64_t misses = kRows - kRows / 7 - 4 + kRows / 3500; // the 3500th is both
    ASSERT_FALSE(profile()->top.isEmpty());
    EXPECT_EQ(profile()->top[0].text, "miss");
    EXPECT_EQ(profile()->top[0].count, misses);

    // A click on the value with a line break: its four rows, not the
    // seventh rows whose tag only holds "hit".
    auto* pane = host.findChild<bso::ui::ProfilePane*>();
    ASSERT_TRUE(pane && pane->isVisible());
    emit pane->valueActivated("line\nhit");
    ASSERT_TRUE(searchDone()) << qPrintable(probe.statusText());
    EXPECT_EQ(probe.total(), 4);
    EXPECT_EQ(rowNumbers().mid(0, 4), (QList<qint64> {500, 1000, 1500, 2000}));
    // The profile follows the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() && profile()->overView && profile()->phase == Phase::Complete; },
                                30000));
    EXPECT_EQ(profile()->rows, 4u);

    // Closed, the pane says nothing more.
    emit pane->closed();
    EXPECT_FALSE(profile().has_value());
}

TEST_F(ViewerSearchTest, TheHeadersMenuProfilesTheColumnItWasOpenedOn)
{
    // The current cell stays in the first column; the menu is opened on
    // the second's header.
    QTableView* view = widgets.tableView();
    view->setCurrentIndex(view->model()->index(0, 0));
    QHeaderView* header = view->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    bool chosen = false;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == "Profile column") {
                chosen = true;
                action->trigger();
            }
        }
        menu->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &click);
    EXPECT_TRUE(chosen);
    const auto profile = [&] { return viewer->automation().state().profile; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() && profile()->ended(); }, 30000));
    EXPECT_EQ(profile()->column, "name");
    EXPECT_EQ(profile()->distinct, uint64_t(kRows));
}

} // namespace
