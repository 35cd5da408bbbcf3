// The columns fitted when a table opens (ColumnFit, through the renderer)
// against Qt's own resizeColumnsToContents, as the renderer sets it (100
// rows sampled) and over every row, on pages of the default and of the
// largest size: short, mid and long texts, 20 columns. Prints the median of
// several runs of each, in milliseconds.
#include "ui/TableRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPageSizes[] = {500, 3000};
constexpr int kColumns = 20;
// An odd count gives the sorted times one middle element, so the median needs no averaging.
constexpr int kRuns = 7;

std::shared_ptr<bso::core::TableData> page(int rows)
{
    auto table = std::make_shared<bso::core::TableData>();
    for (int c = 0; c < kColumns; ++c)
        table->columns.push_back({"column_" + std::to_string(c), bso::core::ColumnType::String});
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < kColumns; ++c) {
            // Widths repeat every three columns as 4, 24 and 120 characters, and r % 3 takes off 0
            // to 2, so the shortest text still has 2. Row 5, column 4 gets 24 - 2 = 22 times 'j',
            // since (5 + 4) % 26 is 9.
            const int length = c % 3 == 0 ? 4 : (c % 3 == 1 ? 24 : 120);
            row.push_back(std::string(static_cast<size_t>(length - r % 3), static_cast<char>('a' + (r + c) % 26)));
        }
        table->rows.push_back(std::move(row));
    }
    table->totalRows = table->rows.size();
    return table;
}

// Times only what happens inside `run`, so work left to the event loop is not counted.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is index 3, so a slow first run or a single outlier does not shift the
    // result.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The directory is new, so the settings start with no stored header state.
    QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
    bso::ui::TableRenderer renderer;
    renderer.resize(1200, 800);
    renderer.show();
    QHeaderView* header = renderer.findChild<QTableView*>()->horizontalHeader();
    // Kept because the loop below changes the precision on this same header.
    const int sampled = header->resizeContentsPrecision();
    QTextStream out(stdout);
    out << QStringLiteral("%1 columns, median of %2 runs, ms\n").arg(kColumns).arg(kRuns)
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("rows"), 6)
               .arg(QStringLiteral("fit on open"), 12)
               .arg(QStringLiteral("Qt, sampled"), 12)
               .arg(QStringLiteral("Qt, all rows"), 13);
    for (const int rows : kPageSizes) {
        renderer.setStateKey(QStringLiteral("bench"));
        renderer.setPageData(page(rows), {}, {}, 0);
        // Handles the events already queued by the new page before the clock starts, so they don't
        // fall into the first timing.
        QCoreApplication::processEvents();
        const double fit = medianMs([&] { renderer.restoreHeaderState(settings); });
        header->setResizeContentsPrecision(sampled);
        const double qtSampled = medianMs([&] { renderer.resizeColumnsToFit(); });
        // -1 makes Qt measure every row instead of a sample.
        header->setResizeContentsPrecision(-1);
        const double qtAll = medianMs([&] { renderer.resizeColumnsToFit(); });
        // Without this the next page size would time its fit with the all-rows setting still in
        // place.
        header->setResizeContentsPrecision(sampled);
        // The field widths 6, 12, 12 and 13 match the heading line and keep the columns aligned.
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(rows, 6)
                   .arg(fit, 12, 'f', 1)
                   .arg(qtSampled, 12, 'f', 1)
                   .arg(qtAll, 13, 'f', 1);
    }
    return 0;
}
