// The actions of a headless run, in the order given on the command line.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

struct DumpAction {
    enum class Kind {
        Table, Next, Prev, First, Last, Sort, Filter, Select, Copy, WaitTotal,
        Search, SearchColumn, Regex, MatchCase, WaitSearch, GoTo, Detail, ShowTables,
        // A condition of the filter row: "COLUMN CONDITION".
        Where,
        // How the sorts after it order text: "natural" or "codepoint".
        SortOrder,
        // The column profile: run after every other action.
        Profile, WaitProfile, ProfileValue, ProfileBin,
        // "Save view as…": run last, after the profile's actions.
        Export,
    };
    Kind kind;
    QString text;   // table name, column, filter, search text or condition, selection or copy format
    // --next N / --prev N; the index of --profile-value / --profile-bin;
    // the percent --wait-profile waits for.
    int count = 1;
    qint64 row = 0; // --goto ROW
};

// --wait-profile without a percent: the profile's end.
inline constexpr int kWholeProfile = 100;

// The values of --sort-order.
inline constexpr const char* kNaturalOrder = "natural";
inline constexpr const char* kCodePointOrder = "codepoint";

struct PreviewArguments {
    QString file;
    QString plugin;            // empty: next to the program
    QString screenshot;
    int theme = 2;             // 0 light, 1 dark, 2 system
    double dpr = 1.0;
    // --size: the window's size for a headless run; empty: the window's own.
    QSize size;
    bool dump = false;
    bool help = false;
    bool version = false;
    bool verbose = false;
    // How the file is read (--delimiter, --encoding, --quoting, --format),
    // as the view options the viewer is handed with the file.
    QVariantMap readingOptions;
    QVector<DumpAction> actions;
    // --export-format (empty: from the path's extension) and
    // --export-no-header, for the --export action.
    QString exportFormat;
    bool exportHeader = true;
};

// Parses the arguments after the program name; on a usage error returns
// false with the reason.
bool parsePreviewArguments(const QStringList& args, PreviewArguments& out, QString& error);

QString previewUsage();
