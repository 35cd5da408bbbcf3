// Writes pictures of the widgets in both themes at ratio 1 and 2 to
// /tmp/ui-shots/ for a look by eye. Disabled by default; run with
//   ui_tests --gtest_also_run_disabled_tests --gtest_filter='*Screenshots*'
#include "TestTables.h"

#include "ui/PageBar.h"
#include "ui/ReadingMenu.h"
#include "ui/SaveViewDialog.h"
#include "ui/SearchBar.h"
#include "ui/StatusBar.h"
#include "ui/TablePicker.h"
#include "ui/TableRenderer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace bso::ui;
using namespace bso::ui::test;

namespace {

// kThemes fills the fields by position, so their order matters. The four colours go into the style
// sheets of styleBars, while hostPalette reads only dark.
struct Theme {
    const char* name;
    bool dark;
    QString background, border, input, text;
};

// In the dark theme the input colour equals the background, so only the border sets the search
// field off.
const Theme kThemes[] = {
    {"light", false, "#F5F5F5", "#E0E0E0", "#FFFFFF", "#212121"},
    {"dark", true, "#1E1E1E", "#333333", "#1E1E1E", "#EEEEEE"},
};

// The host's palette for a theme; the table view takes its colours from it.
QPalette hostPalette(const Theme& t)
{
    // Fusion is asked for by name, so the base colours do not follow the style the application
    // runs with.
    QPalette p = QStyleFactory::create("Fusion")->standardPalette();
    if (!t.dark)
        return p;
    // Without a colour group, setColor sets the role for active, inactive and disabled widgets
    // alike. Roles not listed keep Fusion's standard colours.
    p.setColor(QPalette::Window, QColor("#252526"));
    p.setColor(QPalette::WindowText, QColor("#EEEEEE"));
    p.setColor(QPalette::Base, QColor("#1E1E1E"));
    p.setColor(QPalette::AlternateBase, QColor("#262626"));
    p.setColor(QPalette::Text, QColor("#EEEEEE"));
    p.setColor(QPalette::Button, QColor("#2D2D2D"));
    p.setColor(QPalette::ButtonText, QColor("#EEEEEE"));
    p.setColor(QPalette::Highlight, QColor("#0288D1"));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor("#2D2D2D"));
    p.setColor(QPalette::ToolTipText, QColor("#EEEEEE"));
    p.setColor(QPalette::PlaceholderText, QColor("#9E9E9E"));
    p.setColor(QPalette::Light, QColor("#3C3C3C"));
    p.setColor(QPalette::Midlight, QColor("#333333"));
    p.setColor(QPalette::Mid, QColor("#2A2A2A"));
    p.setColor(QPalette::Dark, QColor("#181818"));
    p.setColor(QPalette::Shadow, QColor("#000000"));
    return p;
}

// The style sheets the viewer gives the search bar and the status bar.
void styleBars(SearchBar* search, StatusBar* status, const Theme& t, double dpr)
{
    // Scales a size to whole pixels: 6 gives "6" at 1.0 and "12" at 2.0. The 1px borders in the
    // sheets do not go through it and stay thin.
    const auto px = [dpr](double v) { return QString::number(qRound(v * dpr)); };
    // setStyleSheet replaces a widget's whole sheet, so styleBars is called after the bars' own
    // updateTheme. The rules for topBar and btmBar apply only to widgets with these object names.
    search->setStyleSheet(QStringLiteral("QWidget#topBar { background-color: %1; border: none; }"
                                         "QLineEdit { background-color: %2; border: 1px solid %3; border-radius: %4px; "
                                         "color: %5; padding: %6px %7px; selection-background-color: #0288D1; }"
                                         "QLineEdit:focus { border: 1px solid #0288D1; }")
                              .arg(t.background, t.input, t.border, px(6), t.text, px(4), px(8)));
    status->setStyleSheet(QStringLiteral("QWidget#btmBar { background-color: %1; border-top: 1px solid %2; }"
                                         "QLabel { color: %3; }")
                              .arg(t.background, t.border, t.text));
}

std::shared_ptr<TableData> sampleTable()
{
    std::vector<std::vector<std::string>> rows;
    const char* cities[] = {"Lisbon", "Zürich", "Reykjavík", "Osaka", "Montréal", "Kraków"};
    for (int i = 0; i < 40; ++i) {
        // Ids start at 100501 to agree with the row numbers of the page, whose offset is 100500.
        // The score for i = 1 is 7919 % 1000 / 10.0 = 91.9, cut from "91.900000" to "91.90". Row 2
        // has a line break in its comment, so the picture shows such a cell too.
        rows.push_back({std::to_string(100501 + i), cities[i % 6], std::to_string((i * 7919) % 1000 / 10.0).substr(0, 5),
                        i % 3 ? "true" : "false", i == 2 ? "multi\nline" : "note " + std::to_string(i)});
    }
    return makeTable({{"id", ColumnType::Integer}, {"city", ColumnType::String}, {"score", ColumnType::Float},
                      {"active", ColumnType::Boolean}, {"comment", ColumnType::String}},
                     std::move(rows));
}

void save(QWidget& w, const QString& name)
{
    QDir().mkpath("/tmp/ui-shots");
    // A failed assert leaves only this helper: the test is marked as failed, and the pictures
    // after it are still taken.
    ASSERT_TRUE(w.grab().save("/tmp/ui-shots/" + name + ".png"));
}

} // namespace

TEST(UiScreenshots, DISABLED_WriteWidgetPictures)
{
    // Fixes how numbers are written, so that the pictures do not depend on the machine's locale.
    // It comes before the widgets, which take their locale when they are built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Theme& theme : kThemes) {
        // The widgets scale themselves by this number, so a picture at 2.0 has twice the pixels
        // each way: the viewer is 760 x 420, then 1520 x 840.
        for (double dpr : {1.0, 2.0}) {
            const QString suffix = QStringLiteral("%1-%2x").arg(theme.name).arg(int(dpr));

            QWidget viewer;
            viewer.setPalette(hostPalette(theme));
            viewer.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&viewer);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(qRound(6 * dpr));
            auto* search = new SearchBar(&viewer);
            auto* renderer = new TableRenderer(&viewer);
            auto* pages = new PageBar(&viewer);
            auto* status = new StatusBar(&viewer);
            layout->addWidget(search);
            // Only the table stretches; the bars keep the height they ask for.
            layout->addWidget(renderer, 1);
            layout->addWidget(pages);
            layout->addWidget(status);
            search->updateTheme(theme.dark);
            search->updateDPR(dpr);
            search->setPagedMode(true);
            pages->updateTheme(theme.dark, dpr);
            status->updateTheme(theme.dark, dpr);
            renderer->updateTheme(theme.dark, dpr);
            styleBars(search, status, theme, dpr);

            // The figures agree with each other: page 202 at 500 rows a page starts after 201 *
            // 500 = 100500 rows, which gives the 100501 to 101000 of the status line. Only 40 rows
            // are really loaded.
            renderer->setPageData(sampleTable(), {}, {}, 100500);
            renderer->resizeColumnsToFit();
            bso::core::PagerState pager;
            pager.page = 202;
            pager.total = 250000;
            pages->setPagerState(pager);
            pages->setShortcutHints("Ctrl+Home", "Ctrl+PgUp", "Ctrl+PgDown", "Ctrl+End");
            status->setPagedLoadInfo(100501, 101000, std::nullopt, 5, 0, 0, "CSV", "");
            status->setIndexingProgress(182340);
            status->setPagedMode(true);
            status->setFilterMatchCount(3, true);
            status->setSorting(true);
            renderer->selectCell(1, 1);

            viewer.resize(qRound(760 * dpr), qRound(420 * dpr));
            viewer.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
            // Exposed means only that the window is on screen; the wait lets pending layout and
            // paint events run before the pictures are taken.
            QTest::qWait(50);
            save(viewer, "viewer-" + suffix);
            save(*pages, "pagebar-" + suffix);
            save(*search, "searchbar-" + suffix);
            save(*status, "statusbar-" + suffix);

            // Empty search field shows its placeholder; a busy page bar.
            pages->setBusy(true);
            save(*pages, "pagebar-busy-" + suffix);

            QWidget panel;
            panel.setPalette(hostPalette(theme));
            panel.setAutoFillBackground(true);
            auto* panelLayout = new QVBoxLayout(&panel);
            panelLayout->setContentsMargins(0, 0, 0, 0);
            auto* picker = new TablePicker(&panel);
            panelLayout->addWidget(picker);
            QList<QString> tables{"customers", "order_lines", "orders", "products", "suppliers", "invoices",
                                  "payments", "shipments", "warehouses", "regions", "employees", "audit_log"};
            // 12 names are more than the 10 up to which the picker hides its filter field, so the
            // field is in the picture.
            picker->setTables(tables);
            picker->updateTheme(theme.dark, dpr);
            panel.resize(qRound(320 * dpr), qRound(520 * dpr));
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            picker->findChild<QListWidget*>()->setCurrentRow(2);
            QTest::qWait(20);
            save(panel, "tablepicker-" + suffix);

            // The reading menu of a text file, from the format's name in
            // the status line; menus take the host's application palette.
            const QPalette appPalette = QApplication::palette();
            QApplication::setPalette(hostPalette(theme));
            auto* reading = new ReadingMenu(&viewer);
            reading->setChoice({';', bso::core::TextEncoding::Automatic, bso::core::TextQuoting::None});
            status->setSorting(false);
            status->setFilterMatchCount(0, false);
            status->updatePagedTotal(250000);
            status->setFormatMenu(reading);
            QTest::qWait(20);
            save(*status, "statusbar-reading-" + suffix);
            status->showFormatMenu();
            // showFormatMenu has to return while the menu is up, or this line would be reached
            // only after it closed.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(reading));
            save(*reading, "readingmenu-" + suffix);
            // Relies on the delimiter submenu being the first action. popup() wants a screen
            // position, which geometry() gives because the menu is a window of its own.
            QMenu* delimiters = reading->actions().at(0)->menu();
            delimiters->popup(reading->geometry().topRight());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(delimiters));
            save(*delimiters, "readingmenu-delimiter-" + suffix);
            delimiters->close();
            reading->close();

            // A save of the view running, then failed; and its dialog.
            status->setFormatMenu(nullptr);
            StatusBar::SaveNote note;
            // 107500 of 250000 is 43 %. The phase keeps its default for the running save and is
            // set only for the failed one.
            note.rows = 107500;
            note.total = 250000;
            note.file = QStringLiteral("orders-view.csv");
            status->setSaveNote(note);
            QTest::qWait(20);
            save(*status, "statusbar-saving-" + suffix);
            note.phase = StatusBar::SaveNote::Phase::Failed;
            note.error = QStringLiteral("Writing orders-view.csv failed: the disk is full");
            status->setSaveNote(note);
            QTest::qWait(20);
            save(*status, "statusbar-save-failed-" + suffix);
            status->setSaveNote(std::nullopt);
            // Lives on the stack with viewer as its parent: declared later, it is destroyed first
            // and leaves the parent's children, so it is not deleted twice. It is opened with
            // show(), as exec() would block until it closed.
            SaveViewDialog dialog(&viewer, QStringLiteral("/home/ana/data/orders-view.csv"),
                                  QStringLiteral("Saves the view as it is on screen: 1,204 rows, in the order shown, "
                                                 "with the search and the filter in force."));
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            save(dialog, "save-dialog-" + suffix);
            dialog.findChild<QComboBox*>()->setCurrentIndex(1);
            QTest::qWait(20);
            save(dialog, "save-dialog-tsv-" + suffix);
            dialog.close();
            QApplication::setPalette(appPalette);
        }
    }
    // The default locale holds for the whole process; tests that run after this one get the C
    // locale.
    QLocale::setDefault(QLocale::c());
}
