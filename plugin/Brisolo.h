// The viewer widget the plugin hands to the host. It builds its widgets on the
// first load, routes each file to a parse or a paged source, drives pages,
// sorts and counts on worker threads, and reports to the host.
#pragma once

#include "contract/HostProtocol.h"
#include "contract/ViewerBase.h"

#include "core/PagerState.h"
#include "core/TableRecords.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundThread;
class QComboBox;
class QPushButton;
class QSettings;
class QStackedLayout;

namespace bso::ui {
class ActionRegistry;
class PageBar;
class SearchBar;
class StatusBar;
class TableRenderer;
} // namespace bso::ui

namespace bso::workers {
class CountWorker;
class SourceWorker;
} // namespace bso::workers

class Brisolo : public ViewerBase {
    Q_OBJECT
public:
    struct SortState {
        int32_t column = 0;
        bool ascending = true;
    };
    struct WorkerHandle {
        QPointer<QObject> worker;
        QPointer<BackgroundThread> thread;
    };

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

signals:
    void cancelRequested();

private slots:
    void onParseCompleted(std::shared_ptr<const bso::core::TableParseResult> result, QString tableName,
                          int generation);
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
    // Start-up, theme and styles.
    void init();
    void registerActions();
    void writeSettingsDefaults();
    void reapplyStyles();
    // The status bar, page bar and renderer take theme and ratio together.
    void restyleBars();
    void reportSettingsWrite(const char* what);

    // Load flow.
    void onTableComboChanged(int index);
    void updateTableComboTooltip();
    void updateTableComboGeometry();
    void openCurrentSource(uint64_t viewGen, uint64_t opGen);
    void emitHostProperties(const QString& format, qint64 rows, int columns, qint64 fileSize, qint64 loadMs,
                            const QString& library, bool approximate, uint64_t total);
    void startParse(const QString& path, const QString& tableName, const QString& suffix);
    void startSourceWorkers(const QString& format, const QString& library, const QString& stateKey);

    // Paging and page results.
    void navigatePage(int64_t page, bool cameBack, std::function<void(uint64_t viewGen, uint64_t opGen)> invoke);
    void onOpenCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error,
                         const std::vector<bso::core::ColumnMeta>& columns, bool sourceCanSort);
    void onPageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const bso::core::PageResult> result,
                     const QString& path, const QString& table, const QString& format, const QString& library,
                     const QString& stateKey);
    void onIndexProgress(uint64_t viewGen, qlonglong totalRows, bool isComplete, const QString& error);
    void onCountCompleted(uint64_t viewGen, bool ok, const QString& error, qlonglong total);
    void onCurrentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol);
    void onRefetchRowsRequested(uint64_t copyRequestId, bool isMarkdown,
                                const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys);
    void onRefetchRowsCompleted(uint64_t viewGen, uint64_t copyRequestId,
                                const std::vector<std::pair<int, bso::core::RefetchResult>>& results);
    void failPage(const QString& text);
    void requestFirstPage(uint64_t viewGen, uint64_t opGen);
    void requestCount(uint64_t viewGen, const QString& path, const QString& table);

    // The host's layouts take the widgets over; these track them so that the
    // destructor deletes what still exists and never touches what is gone.
    void guardWidgets();
    void forgetDeletedWidgets();
    void deleteHostedWidgets();

    // Worker lifecycle.
    void trackWorker(QObject* worker, BackgroundThread* thread);
    void reapWorkers();
    void cancelPending();
    void joinBackgroundWorkers();

    // Sorting.
    void onSortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total);
    void postSort(uint64_t viewGen, uint64_t opGen, const SortState& sort);
    void recoverSort();
    void finishSortRecovery();
    void failSortRecovery(const QString& error);
    void showSortIndicator(const std::optional<SortState>& sort);

    bool isCurrentOp(uint64_t opGen) const;
    uint64_t raiseOpGen();

    bso::ui::SearchBar* searchBar = nullptr;
    QComboBox* tableCombo = nullptr;
    QList<QString> tableNames;
    QList<QString> tableNotes;
    QList<QString> tableSummaries;
    bso::ui::StatusBar* statusBar = nullptr;
    bso::ui::PageBar* pageBar = nullptr;
    bso::ui::TableRenderer* renderer = nullptr;
    QStackedLayout* stack = nullptr;
    QPointer<QPushButton> textViewBtn;
    QString hostPath;
    int32_t viewGen = 0;
    bool dark = false;
    double dpr = 1.0;
    std::optional<SortState> sortState;
    std::optional<SortState> pendingSort;
    bool canSort = false;
    bool sourceUsable = true;
    bool sortInFlight = false;
    bool recovering = false;
    bool totalFromSort = false;
    QString currentPath;
    QString currentTable;
    bool paged = false;
    bool delimited = false;
    bool awaitingFirstPage = false;
    bool pageInFlight = false;
    bool countRequested = false;
    bool countFailed = false;
    int64_t pendingPage = 1;
    bool pendingCameBack = false;
    bso::core::PagerState pager;
    bso::core::PageToken token;
    int32_t columnCount = 0;
    int64_t fileSize = 0;
    int64_t loadMs = 0;
    QElapsedTimer loadTimer;
    std::vector<WorkerHandle> workers;
    std::shared_ptr<std::atomic<uint64_t>> viewGenShared;
    std::shared_ptr<std::atomic<uint64_t>> opGenShared;
    BackgroundThread* sourceThread = nullptr;
    BackgroundThread* countThread = nullptr;
    bso::workers::SourceWorker* sourceWorker = nullptr;
    bso::workers::CountWorker* countWorker = nullptr;
    QString iniPath;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<bso::ui::ActionRegistry> actions;
    std::vector<QPointer<QObject>> hostedWidgets;
};
