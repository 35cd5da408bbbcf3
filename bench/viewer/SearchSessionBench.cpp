// The whole-file search as the viewer runs it (view session, workers, real
// engines), side by side in one run:
//   - the first page of matches of a needle in about 1 % of the rows of the
//     1 GiB generated CSV, against the first page of the file itself, both
//     timed from the request, right after opening (the index still runs);
//   - how long a stop of a running search takes to end it, for the CSV scan
//     and for a SQLite filter of 5,000,000 rows.
// Usage: bench_search_session [CSV-MiB] [SQLite-rows]
//        bench_search_session --write-csv PATH MiB   (only writes the CSV)
// Needs about 1.3 GiB in the temporary directory; removes its files.
#include "../csv/CsvBenchFiles.h"
#include "BenchDatabase.h"

#include "core/ParserRegistry.h"
#include "session/ViewSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using bso::session::ViewSession;
using namespace csvbench;

constexpr int kRuns = 9;
constexpr int kPageRows = 500;
constexpr qint64 kTimeoutMs = 600'000;
// How long a search runs before it is stopped.
constexpr qint64 kRunBeforeStopMs = 300;

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_search_session: %s\n", what);
        std::exit(1);
    }
}

// Opens the file in a fresh session and returns the ms to its first page.
double openView(ViewSession& session, const QString& path, const QString& table = QString())
{
    const auto format = bso::core::ParserRegistry::instance().formatForPath(path.toStdString());
    check(format != nullptr, "no format for the file");
    int shown = 0;
    const QMetaObject::Connection watch =
        QObject::connect(&session, &ViewSession::pageShown, [&shown] { ++shown; });
    QElapsedTimer clock;
    clock.start();
    session.open(format, path, table, kPageRows);
    check(waitFor([&] { return shown > 0 && session.state() == ViewSession::State::Ready; }), "first page");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(watch);
    return ms;
}

// Starts a search and returns the ms to its first page on screen.
double firstPageOfMatches(ViewSession& session, const char* needle)
{
    int shown = 0;
    const QMetaObject::Connection watch =
        QObject::connect(&session, &ViewSession::pageShown, [&shown] { ++shown; });
    QElapsedTimer clock;
    clock.start();
    session.search(bso::core::MatchRules{needle, false, true});
    check(waitFor([&] { return shown > 0 && session.state() == ViewSession::State::Ready; }), "page of matches");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(watch);
    return ms;
}

// Runs a search that finds nothing for a while, stops it and returns the ms
// from the stop to the end of the search.
double stopLatency(ViewSession& session, const char* needle)
{
    session.search(bso::core::MatchRules{needle, false, true});
    QElapsedTimer running;
    running.start();
    check(waitFor([&] { return running.elapsed() >= kRunBeforeStopMs; }), "run");
    check(session.searching() == ViewSession::Background::Running, "the search ended before the stop");
    QElapsedTimer clock;
    clock.start();
    session.stopSearch();
    check(waitFor([&] { return session.searching() != ViewSession::Background::Running; }), "stop");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    session.clearSearch();
    check(waitFor([&] { return session.state() == ViewSession::State::Ready; }), "clear");
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-csv") == 0) {
        writeFile(argv[2], std::strtoull(argv[3], nullptr, 10) * kMiB);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const uint64_t csvMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const long dbRows = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5000000;
    QTemporaryDir dir;
    check(dir.isValid(), "temporary directory");
    const QString csv = dir.filePath("large.csv");
    const QString db = dir.filePath("large.db");
    std::printf("generating %llu MiB of CSV and %ld rows of SQLite ...\n", static_cast<unsigned long long>(csvMiB),
                dbRows);
    writeFile(csv.toStdString(), csvMiB * kMiB);
    check(viewerbench::writeDatabase(db.toStdString(), dbRows), "database");
    readWhole(csv.toStdString()); // warm

    std::vector<double> plain, matches, csvStops, sqliteStops;
    for (int run = 0; run < kRuns; ++run) {
        ViewSession session;
        plain.push_back(openView(session, csv));
        // "1.9" stands in about 0.9 % of the generated rows.
        matches.push_back(firstPageOfMatches(session, "1.9"));
        session.shutdown();
    }
    for (int run = 0; run < kRuns; ++run) {
        ViewSession session;
        openView(session, csv);
        // "warehouse" stands in a third of the rows, so the search parses
        // them all and runs long enough to be stopped; the whole needle
        // stands in none.
        csvStops.push_back(stopLatency(session, "waiting in warehouse x"));
        session.shutdown();
    }
    for (int run = 0; run < kRuns; ++run) {
        ViewSession session;
        openView(session, db, QStringLiteral("items"));
        sqliteStops.push_back(stopLatency(session, "no such note"));
        session.shutdown();
    }
    const double plainMs = median(plain), matchesMs = median(matches);
    row("measure", "median of 9 (ms)", "target");
    row("first page of the 1 GiB CSV, from open", fmt("%.1f", plainMs), "");
    row("first page of matches (\"1.9\", ~0.9 % of rows)", fmt("%.1f", matchesMs), "");
    row("  ratio matches / plain", fmt("%.2fx", matchesMs / plainMs), "<= 3x");
    row("stop of a running CSV search, slowest of 9", fmt("%.1f", *std::max_element(csvStops.begin(), csvStops.end())),
        "<= 100 ms");
    row("stop of a running SQLite filter, slowest of 9",
        fmt("%.1f", *std::max_element(sqliteStops.begin(), sqliteStops.end())), "<= 100 ms");
    return 0;
}
