// The viewer's assembly: settings, layouts, theme, fact rows and the host
// commands, through the real plugin file.
#include "ViewerHarness.h"

#include "contract/ViewOptions.h"
#include "contract/ViewerPluginInterface.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks a viewer in two settings. Some tests open a file in the harness's window and read the
// outcome through its probe, facts and widgets. Others call embed() to put a viewer in a bare
// widget, then start the load themselves and wait for a command whose first argument is 0.
// Settings under test go into the harness's ini file before the open that has to read them. Each
// test writes its own data files below h.dataPath().
void writeCsv(const QString& path, int rows, int padTo = 0)
{
    QByteArray out = "id,text\n";
    for (int i = 1; i <= rows; ++i)
        out += QByteArray::number(i) + ",row\n";
    // The padding row brings the file to exactly padTo bytes. With 3 rows the text is 8 + 3 * 6 =
    // 26 bytes, so padTo 1023 adds 996 characters and a newline. A padTo no larger than the text
    // adds nothing.
    if (padTo > out.size())
        out += QByteArray(padTo - out.size() - 1, 'x') + "\n"; // one last long row
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(out);
}

// A viewer made through the plugin inside a plain host widget, the way a host
// embeds one: the viewer fills its own layout, `tools` is the host's tool row.
struct EmbeddedViewer {
    ViewOptions options; // outlives the viewer, which keeps a pointer to it
    // Parent of the viewer, so its destruction deletes the viewer. Members are destroyed in
    // reverse order: the spy, then host with the viewer, then options. Declaring options after
    // host would leave the viewer a dangling pointer while it is being destroyed.
    QWidget host;
    // Stays null when embed() is called without a tool row, and load() then passes that null on.
    QHBoxLayout* tools = nullptr;
    ViewerBase* viewer = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    QBoxLayout* layout() const { return qobject_cast<QBoxLayout*>(viewer->layout()); }
    void load() { viewer->loadImpl(layout(), tools); }
    // Looks at the last command only, so a later command with another code makes this false again.
    bool commandZeroArrived() const { return !commands->isEmpty() && commands->last().at(0).toInt() == 0; }
};

class ViewerAssembly : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.ready()) << qPrintable(h.error()); }

    void embed(EmbeddedViewer& e, const QString& path, bool toolRow)
    {
        auto* outer = new QVBoxLayout(&e.host);
        if (toolRow) {
            e.tools = new QHBoxLayout;
            outer->addLayout(e.tools);
        }
        e.viewer = h.plugin()->createViewer(&e.host);
        outer->addWidget(e.viewer);
        e.options.setPath(path);
        e.viewer->setOptions(&e.options);
        // The spy records from here on, so it has to exist before load(). The signal is matched by
        // its text, which must agree with the declared signature.
        e.commands = std::make_unique<QSignalSpy>(e.viewer, SIGNAL(sigCommand(view_command_type, QVariant)));
    }

    ViewerHarness h;
};

TEST_F(ViewerAssembly, PageSizeComesFromTheSettingsFile)
{
    // More rows than the largest expected page, so the setting and not the file's length decides
    // the count.
    writeCsv(h.dataPath("rows.csv"), 4000);
    // The values cover both limits and the fallback: 50 is raised to 100, 5000 is cut to 3000, and
    // text that is no number gives 500.
    struct Case {
        const char* key;
        QVariant value;
        int rowsOnPage;
    } cases[] = {
        {"page_rows", 50, 100},
        {"page_rows", 5000, 3000},
        {"page_rows", "abc", 500},
        {"page_rows", 250, 250},
        {"Brisolo/page_rows", 250, 250}, // the older place, read when page_rows is absent
    };
    for (const auto& c : cases) {
        {
            QSettings ini(h.iniPath(), QSettings::IniFormat);
            // Both keys are cleared for each case. Otherwise the last case would find the 250 left
            // in page_rows by the one before it and pass without reading the other key.
            ini.remove("page_rows");
            ini.remove("Brisolo/page_rows");
            ini.setValue(c.key, c.value);
        }
        ASSERT_TRUE(h.open(h.dataPath("rows.csv")));
        EXPECT_EQ(h.probe().rows().size(), c.rowsOnPage) << c.key << "=" << qPrintable(c.value.toString());
    }
}

TEST_F(ViewerAssembly, RowNumbersFollowTheSetting)
{
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("row_index_b", false);
    writeCsv(h.dataPath("rows.csv"), 5);
    ASSERT_TRUE(h.open(h.dataPath("rows.csv")));
    EXPECT_TRUE(h.widgets().tableView()->verticalHeader()->isHidden());
    // Opening a file fills in missing settings, so this checks that a value already there is not
    // replaced.
    EXPECT_FALSE(QSettings(h.iniPath(), QSettings::IniFormat).value("row_index_b").toBool()) << "kept as set";
}

TEST_F(ViewerAssembly, FileSizeFact)
{
    // Units step by 1024: 1023 is the last size given in bytes, 1536 / 1024 is 1.5, and 3145728 is
    // 3 * 1024 * 1024.
    const std::pair<int, const char*> cases[] = {{1023, "1023 B"}, {1536, "1.5 KB"}, {3145728, "3.00 MB"}};
    for (const auto& [size, text] : cases) {
        const QString path = h.dataPath(QString("size%1.csv").arg(size));
        writeCsv(path, 3, size);
        ASSERT_EQ(QFileInfo(path).size(), size);
        ASSERT_TRUE(h.open(path));
        EXPECT_EQ(h.fact("File size"), text) << size;
    }
}

TEST_F(ViewerAssembly, LoadingTwiceIntoTheSameLayoutsAddsNothingTwice)
{
    writeCsv(h.dataPath("twice.csv"), 5);
    EmbeddedViewer e;
    embed(e, h.dataPath("twice.csv"), true);
    e.load();
    ASSERT_TRUE(h.waitUntil([&] { return e.commandZeroArrived(); }));
    const int items = e.layout()->count(), toolItems = e.tools->count();
    // Without this the wait below would be satisfied by the first load's command.
    e.commands->clear();
    e.load();
    ASSERT_TRUE(h.waitUntil([&] { return e.commandZeroArrived(); })) << "the file is loaded again";
    EXPECT_EQ(e.commands->last().at(1).toInt(), 1);
    EXPECT_EQ(e.layout()->count(), items);
    EXPECT_EQ(e.tools->count(), toolItems);
    EXPECT_EQ(e.host.findChildren<QPushButton*>("textViewBtn").size(), 1);
}

TEST_F(ViewerAssembly, AnotherFileInTheSameViewerDropsTheOldTableList)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(h.dataPath("two.db").toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE a(x); INSERT INTO a VALUES(1); CREATE TABLE b(y);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    QFile notes(h.dataPath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("plain text");
    // Closing writes the buffered text out before the viewer reads the file.
    notes.close();

    EmbeddedViewer e;
    embed(e, h.dataPath("two.db"), false);
    e.load();
    ASSERT_TRUE(h.waitUntil([&] { return e.commandZeroArrived(); }));
    QComboBox* combo = e.host.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    // The host is never shown here, so isVisible() would be false whatever the viewer did;
    // isVisibleTo() asks whether the combo would appear with its host.
    EXPECT_TRUE(combo->isVisibleTo(&e.host));

    // The same viewer is handed a file without tables.
    e.commands->clear();
    // The viewer holds a pointer to these options, so the new path reaches it without another
    // setOptions().
    e.options.setPath(h.dataPath("notes.txt"));
    e.load();
    ASSERT_TRUE(h.waitUntil([&] { return e.commandZeroArrived(); }));
    EXPECT_EQ(e.commands->last().at(1).toInt(), 2);
    EXPECT_FALSE(combo->isVisibleTo(&e.host));
}

TEST_F(ViewerAssembly, TextViewButtonAsksTheHostAndHidesWithoutAToolRow)
{
    writeCsv(h.dataPath("text.csv"), 5);
    EmbeddedViewer e;
    embed(e, h.dataPath("text.csv"), false);
    e.load();
    // With the host on screen, an invisible button must have been hidden itself, not merely sit in
    // an unshown parent.
    e.host.show();
    auto* button = e.host.findChild<QPushButton*>("textViewBtn");
    ASSERT_NE(button, nullptr) << "the button exists";
    EXPECT_FALSE(button->isVisible());
    e.commands->clear();
    button->click();
    ASSERT_FALSE(e.commands->isEmpty());
    EXPECT_EQ(e.commands->last().at(0).toInt(), 11);
    EXPECT_EQ(e.commands->last().at(1).toString(), "Text");
}

TEST_F(ViewerAssembly, TheHostsMenusBringTheFactsBackAndListTheShortcuts)
{
    writeCsv(h.dataPath("menus.csv"), 5);
    ASSERT_TRUE(h.open(h.dataPath("menus.csv")));
    // The entries as the menu bar offers them.
    const auto entry = [&](const QString& menuTitle, const char* name) -> QAction* {
        for (QAction* menu : h.window().menuBar()->actions()) {
            // Actions without a submenu, or under another title, give an empty list and are
            // skipped.
            for (QAction* action : menu->menu() && menu->text() == menuTitle ? menu->menu()->actions()
                                                                              : QList<QAction*>()) {
                if (action->objectName() == QLatin1String(name))
                    return action;
            }
        }
        return nullptr;
    };
    QAction* facts = entry("&View", "viewFileFacts");
    auto* dock = h.window().findChild<QDockWidget*>("factsDock");
    ASSERT_TRUE(facts && dock);
    EXPECT_TRUE(facts->isCheckable());
    EXPECT_TRUE(facts->isChecked());
    dock->close();
    EXPECT_FALSE(facts->isChecked()) << "closing the panel unchecks View > File facts";
    // Triggering a checkable action flips it, so this checks the entry again and must bring the
    // panel back.
    facts->trigger();
    EXPECT_TRUE(dock->isVisible());

    // The list shows the keys in force: the user's choice from the settings.
    QSettings(h.iniPath(), QSettings::IniFormat).setValue("Shortcuts/pageNext", "Ctrl+Alt+N");
    ASSERT_TRUE(h.open(h.dataPath("menus.csv")));
    QAction* shortcuts = entry("&Help", "helpShortcuts");
    ASSERT_NE(shortcuts, nullptr);
    shortcuts->trigger();
    auto* dialog = h.window().findChild<QDialog*>("shortcutsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto* table = dialog->findChild<QTableWidget*>();
    // Equal names would collapse into one key, so the size check at the end also catches a name
    // listed twice.
    QMap<QString, QString> keys;
    for (int row = 0; row < table->rowCount(); ++row)
        keys.insert(table->item(row, 0)->text(), table->item(row, 1)->text());
    EXPECT_EQ(keys.value("Find"), QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText));
    EXPECT_EQ(keys.value("Next page"), QKeySequence("Ctrl+Alt+N").toString(QKeySequence::NativeText));
    EXPECT_EQ(keys.value("Go to row\u2026"), QKeySequence("Ctrl+G").toString(QKeySequence::NativeText));
    EXPECT_EQ(keys.size(), h.window().viewer()->actions().size());
}

TEST_F(ViewerAssembly, ThemeCodes)
{
    writeCsv(h.dataPath("theme.csv"), 5);
    ASSERT_TRUE(h.open(h.dataPath("theme.csv")));
    QWidget* topBar = h.window().viewerArea()->findChild<QWidget*>("topBar");
    ASSERT_NE(topBar, nullptr);
    ViewerBase* viewer = h.window().viewer();
    viewer->updateTheme(1);
    EXPECT_TRUE(topBar->styleSheet().contains("#1E1E1E", Qt::CaseInsensitive)) << qPrintable(topBar->styleSheet());
    viewer->updateTheme(0);
    EXPECT_TRUE(topBar->styleSheet().contains("#F5F5F5", Qt::CaseInsensitive));
    // Every code but 0 and 1 follows the system: the host's palette decides.
    for (const int code : {2, 3, -1}) {
        // Each code is tried under both host themes; one tied to a fixed theme would fail one of
        // the two checks.
        h.window().setThemeCode(1);
        viewer->updateTheme(code);
        EXPECT_TRUE(topBar->styleSheet().contains("#1E1E1E", Qt::CaseInsensitive)) << code;
        h.window().setThemeCode(0);
        viewer->updateTheme(code);
        EXPECT_TRUE(topBar->styleSheet().contains("#F5F5F5", Qt::CaseInsensitive)) << code;
    }
}

} // namespace
