// The viewer widget the plugin hands to the host. It builds its widgets on the
// first load, routes each file by the format the registry knows for its
// extension, forwards the user's page, sort and copy actions to its view
// session, shows what the session reports, and reports to the host.
//
// The view session (session/ViewSession.h) holds everything about the view
// that is not a widget: the workers, the generations, the pager and the
// request in flight. This class keeps the widgets, the actions, the settings
// and the host protocol.
#pragma once

#include "contract/HostProtocol.h"
#include "contract/ViewerBase.h"

#include "core/FormatDescriptor.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"
#include "session/ViewSession.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class QSettings;
class QSplitter;
class QStackedLayout;

namespace bso::ui {
class ActionRegistry;
class CellDetailPane;
class GoToPopup;
class PageBar;
class ReadingMenu;
class SearchBar;
class StatusBar;
class TableRenderer;
} // namespace bso::ui

class Brisolo : public ViewerBase {
    Q_OBJECT
    // What the viewer shows, for tools that drive it as a user would: see
    // viewState().
    Q_PROPERTY(QVariantMap viewState READ viewState NOTIFY viewStateChanged)
public:
    explicit Brisolo(QWidget* parent = nullptr);
    ~Brisolo() override;

    QString name() const override;
    QSize getContentSize() const override;
    void onCopyTriggered() override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout) override;

    void updateTextViewActionEnabled(bool enabled);
    QSettings& ini();
    QString getIniPath();
    static QString makeKey(const QString& a, const QString& b);
    int readConfiguredPageSize();
    void saveCurrentHeaderState();

    // The state behind the screen: "view" ("none", "paged" or "whole"),
    // "state" (the view session's state, lower case, or the load of a whole
    // table: "opening", "ready", "failed"), "page" and "pages" (null while
    // unknown), "total" (null while unknown), "counting" and "indexing"
    // ("none", "running", "done", "failed"), "sorting" (bool),
    // "lastFailure" (the kind of the newest failure: "none", "cancelled",
    // "overBudget", "sourceChanged", "io", "invalidInput") and "failures"
    // (how many have occurred in this viewer); "search": null, or the
    // whole-file filter in force: "text", "complete", "stopped", "matches"
    // (null until it has ended) and "scanned" (0 to 1); "detail": null, or
    // the cell detail on screen: "state" ("reading", "shown", "failed"),
    // "kind" ("text", "null", "blob") and "bytes" (a BLOB's size); "views":
    // the names in the table list that are views.
    QVariantMap viewState() const;

signals:
    void cancelRequested();
    void viewStateChanged();

private slots:
    void doLoadFile(QString path, QString tableName);
    void loadSelectedTable(QString path, QString tableName);
    void cancelSort();
    void onSortClicked(int column);
    void onFirstPageClicked();
    void onPrevPageClicked();
    void onNextPageClicked();
    void onLastPageClicked();
    void onTextViewBtnClicked();

private:
    // The load of a file the session does not page.
    enum class WholeLoad { None, Parsing, Shown, Failed };

    // Start-up, theme and styles.
    void init();
    void connectSession();
    void registerActions();
    void writeSettingsDefaults();
    void reapplyStyles();
    // The status bar, page bar and renderer take theme and ratio together.
    void restyleBars();
    void reportSettingsWrite(const char* what);

    // Load flow.
    void cancelPending();
    void startParse(const QString& path, const QString& tableName);
    void onParseCompleted(std::shared_ptr<const bso::core::TableParseResult> result, const QString& tableName);
    void showTableList(const bso::core::TableParseResult& result);
    void showWholeTable(const bso::core::TableParseResult& result, const QString& tableName);
    void onTableComboChanged(int index);
    void updateTableComboTooltip();
    void updateTableComboGeometry();
    // The file's facts for the host (BrisoloFacts.cpp): "Rows" is the total
    // once known, else `rowsSeen` as a lower bound ("1,500+"); "Load time"
    // is the load's, later requests have rows of their own. readingFacts
    // follow "Format": how a text file is read.
    void emitHostProperties(const QString& format, std::optional<int64_t> total, int64_t rowsSeen, int columns,
                            const QString& library, const std::vector<bso::core::SourceFact>& readingFacts);
    // The time of the request a page on screen answers.
    void noteRequestTime(bso::session::PageCause cause, int64_t elapsedMs);
    void forgetFacts();
    void reportLoad(vantor::LoadState state);
    void noteFailure(bso::core::FailureKind kind);

    // What the session reports about the paged view.
    void onPageShown(const bso::session::PageView& page);
    void setUpPagedView();
    void onPageFailed(bso::core::FailureKind kind, const QString& error, bool firstOfLoad);
    void onOpenFailed(const QString& error);
    void onTotalKnown(int64_t total);
    void onCurrentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol);
    void showSortIndicator(const std::optional<bso::session::SortOrder>& order);
    // The facts of the file (not of a filter's view) as far as known.
    void reportPagedFacts();
    // Page Up at the top of a page, Page Down at its bottom: the neighbouring
    // page, arrived at from the edge the user left by.
    void movePageFromEdge(bool backward);
    // A page button's move: the current cell, if any, stays in its column.
    void movePageKeepingColumn(const std::function<void()>& move);

    // The cell detail (BrisoloDetail.cpp): double click or Enter on a cell
    // shows it beside the table, read whole from the source where the row
    // can be read again.
    void setUpCellDetail();
    void openCellDetail(int modelRow, int modelColumn);
    void onCellRead(uint64_t requestId, const std::shared_ptr<const bso::core::CellContent>& cell);
    void closeCellDetail();
    void fitDetailWidth();
    QVariant detailState() const;

    // Whole-file search and go to row (BrisoloSearch.cpp).
    void connectSearch();
    void readSearchSettings();
    // The search bar's rules as they stand; null, with the reason, when they
    // cannot be used.
    std::shared_ptr<const bso::core::RowMatcher> searchBarRules(QString& error) const;
    // Says why the search bar's rules cannot be used (RE2's reason).
    void showRefusedRules(const QString& error);
    void onFilterTextChanged(const QString& text);
    void startWholeFileSearch();
    void onSearchEscape();
    void onFilterFailed(bso::core::FailureKind kind, const QString& error);
    void showSearchState();
    // Forgets the whole-file filter and the column scope (a new file).
    void resetSearch();
    void openGoTo(bool askForPage);
    QVariant searchState() const;

    // How delimited text is read (BrisoloReading.cpp): the user's choice
    // from the status bar's menu, kept per file for the life of the viewer;
    // the host may set it for the file it hands over (the view options'
    // "text_delimiter", "text_encoding" and "text_quoting").
    void setUpReadingMenu();
    void takeHostReadingChoice();
    bso::core::TextReadChoice readingChoiceFor(const QString& path) const;
    // Offers the menu, showing `choice`, for a format that reads text; takes
    // it away for any other.
    void offerReadingMenu(bool textReading, const bso::core::TextReadChoice& choice);
    void chooseReading(const bso::core::TextReadChoice& choice);
    // The source found that the file is written another way than detection
    // judged from its first lines: the status line says how it reads it now.
    void onReadingChanged(const bso::core::ReadingChange& change);

    // The host's layouts take the widgets over; these track them so that the
    // destructor deletes what still exists and never touches what is gone.
    void guardWidgets();
    void forgetDeletedWidgets();
    void deleteHostedWidgets();

    bso::ui::SearchBar* searchBar = nullptr;
    bso::ui::GoToPopup* goToPopup = nullptr;
    // The column "Filter by Selection" scoped the filter to; -1: all.
    int searchScope = -1;
    // The whole-file filter asked for last, while one is in force.
    QString searchText;
    std::shared_ptr<const bso::core::RowMatcher> searchMatcher;
    QComboBox* tableCombo = nullptr;
    QList<QString> tableNames;
    QList<QString> tableNotes;
    QList<QString> tableSummaries;
    QList<bso::core::TableKind> tableKinds;
    bso::ui::StatusBar* statusBar = nullptr;
    bso::ui::ReadingMenu* readingMenu = nullptr;
    // By absolute path; files never chosen for read automatically.
    QHash<QString, bso::core::TextReadChoice> readingChoices;
    bso::ui::PageBar* pageBar = nullptr;
    bso::ui::TableRenderer* renderer = nullptr;
    bso::ui::CellDetailPane* detailPane = nullptr;
    // The table and the cell detail side by side; the stack's page.
    QSplitter* tableArea = nullptr;
    QStackedLayout* stack = nullptr;
    QPointer<QPushButton> textViewBtn;
    QString hostPath;
    QString currentPath;
    QString currentTable;
    bool dark = false;
    double dpr = 1.0;
    int64_t fileSize = 0;
    // The time of the load; later page moves, sorts and searches by kind.
    int64_t loadMs = 0;
    std::map<bso::session::PageCause, int64_t> requestMs;
    // The file's total once known, and the furthest row shown before.
    std::optional<int64_t> fileTotal;
    int64_t rowsSeen = 0;
    // A page move from the edge of a page, until its page is shown.
    struct Landing {
        bool atBottom = false;
        int column = -1;
        // The page read again in place: this model row, not an edge.
        std::optional<int> row;
    };
    std::optional<Landing> pendingLanding;
    // The column of the current cell when a go-to was asked for: its row is
    // landed on in that column.
    int goToColumn = -1;
    // The time from the newest whole-file search's request to its first
    // page of matches on screen, once it is there.
    std::optional<int64_t> searchFirstPageMs;
    // The newest cell read for the detail; older answers are dropped.
    uint64_t detailRequest = 0;
    // What the detail shows, for viewState(): empty while it is closed.
    QString detailKind;
    uint64_t detailBytes = 0;
    WholeLoad wholeLoad = WholeLoad::None;
    // The rows of the whole table on screen; unknown for a cut table whose
    // parser could not count the rest.
    std::optional<int64_t> wholeTotal;
    bso::core::FailureKind lastFailure = bso::core::FailureKind::None;
    int failureCount = 0;
    std::unique_ptr<bso::session::ViewSession> session;
    QString iniPath;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<bso::ui::ActionRegistry> actions;
    std::vector<QPointer<QObject>> hostedWidgets;
};
