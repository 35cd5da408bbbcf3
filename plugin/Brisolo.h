// The viewer widget the plugin hands to the host. It builds its parts on the
// first load, routes each file by the format the registry knows for its
// extension, and shows what its view session reports; the parts do the rest.
//
// - session/ViewSession: everything about the view that is not a widget
//   (workers, generations, pager, the request in flight);
// - TableList: a database's tables and views;
// - PageNavigator: page moves and where the current cell lands;
// - SearchController: the page filter, the whole-file search and "Go to";
// - FilterController: the filter row's conditions, held with the search;
// - CellDetail: a cell shown whole beside the table;
// - ProfileController: a column's profile beside the table;
// - SaveController: the view saved to a file;
// - ReadingChoices: how delimited text is read, per file;
// - FileFacts: the facts the host shows beside the viewer;
// - ViewerSettings: Brisolo.ini;
// - WholeTableLoad: the state of a file parsed whole;
// - AutomationSurface: what tools that drive the viewer read and do
//   (contract/ViewerAutomation.h), handed out to the host.
//
// Its 19 fields are one per part it wires, and the file and table on screen.
#pragma once

#include "contract/HostProtocol.h"
#include "contract/ViewerAutomation.h"
#include "contract/ViewerBase.h"

#include "core/Failure.h"
#include "core/FormatDescriptor.h"
#include "core/TableRecords.h"
#include "plugin/FileFacts.h"
#include "plugin/ViewerSettings.h"
#include "plugin/WholeTableLoad.h"
#include "ui/ViewerTheme.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace bso::session {
class ViewSession;
struct PageView;
struct SortOrder;
} // namespace bso::session

namespace bso::ui {
class ActionRegistry;
class PageBar;
class SearchBar;
class StatusBar;
class TableRenderer;
} // namespace bso::ui

namespace bso::plugin {
class AutomationSurface;
class CellDetail;
class FilterController;
class PageNavigator;
class ProfileController;
class SaveController;
class ReadingChoices;
class SearchController;
class TableList;
} // namespace bso::plugin

class Brisolo : public ViewerBase, public vantor::AutomatableViewer {
    Q_OBJECT
    Q_INTERFACES(vantor::AutomatableViewer)
public:
    explicit Brisolo(QWidget* parent = nullptr);
    ~Brisolo() override;

    QString name() const override;
    QSize getContentSize() const override;
    void onCopyTriggered() override;
    void updateDPR(double dpr) override;
    void updateTheme(int theme) override;
    void loadImpl(QBoxLayout* layout, QHBoxLayout* toolLayout) override;
    vantor::ViewerAutomation& automation() override;

signals:
    // Whatever is in flight for the file on screen is being given up.
    void cancelRequested();

private:
    friend class bso::plugin::AutomationSurface;

    // The widgets the viewer puts into the host's layouts; the host may
    // delete them before the viewer, so each is guarded.
    struct Widgets {
        QPointer<bso::ui::SearchBar> searchBar;
        QPointer<bso::ui::StatusBar> statusBar;
        QPointer<bso::ui::PageBar> pageBar;
        QPointer<bso::ui::TableRenderer> renderer;
        QPointer<QStackedLayout> stack;
        // In the table's place when a file cannot be shown.
        QPointer<QLabel> failurePage;
        QPointer<QPushButton> textViewButton;
        // Everything above, with the table list and the table's area, in
        // the order they were made.
        std::vector<QPointer<QObject>> hosted;
    };
    struct Failures {
        bso::core::FailureKind last = bso::core::FailureKind::None;
        int count = 0;
    };

    // Start-up.
    void init();
    void buildParts();
    void connectParts();
    void connectSession();
    void registerActions();
    void placeTextViewButton(QHBoxLayout* toolLayout);
    void applyHostOptions();
    void restyle();
    void enableTextView(bool enabled);
    void deleteHostedWidgets();
    void openInTextViewer();

    // Load flow (BrisoloLoad.cpp).
    void openFile(const QString& path, const QString& table);
    void openTable(const QString& path, const QString& table);
    // Gives up what is in flight and clears the screen for a new load.
    void resetView(const QString& path);
    void startParse(const QString& path, const QString& table);
    // Shows why the file cannot be shown and tells the host the load failed.
    void failLoad(const QString& text, bso::core::FailureKind kind);
    // Puts `text` in the table's place; a database whose tables are listed
    // keeps its bar, which holds the list.
    void showFailurePage(const QString& text);
    void onParsed(std::shared_ptr<const bso::core::TableParseResult> result, const QString& table);
    void showWholeTable(const bso::core::TableParseResult& result, const QString& table);
    void chooseReading(const bso::core::TextReadChoice& choice);
    void reportLoad(vantor::LoadState state);
    void noteFailure(bso::core::FailureKind kind);
    void reportFacts(const bso::plugin::FileFacts::Rows& facts);

    // The paged view (BrisoloView.cpp).
    void onPageShown(const bso::session::PageView& page);
    void setUpPagedView();
    // Gives the table the focus after a load.
    void focusTable();
    void onPageFailed(bso::core::FailureKind kind, const QString& error, bool firstOfLoad);
    void onOpenFailed(const QString& error);
    void onTotalKnown(int64_t total);
    void onReadingChanged(const bso::core::ReadingChange& change);
    void onCurrentItemChanged(const QString& header, const QString& value, int modelRow);
    // Where the current cell's row is: on the page, and in the file.
    QString cellPlace(int modelRow) const;
    void onSortClicked(int column);
    // The "Sort by code points" choice (false: the natural order): applied
    // (a sorted view is sorted again), and the user's kept in the settings.
    void setSortByCodePoints(bool on);
    void applyTextOrder(bool codePoints);
    void showSortIndicator(const std::optional<bso::session::SortOrder>& order);
    void reportPagedFacts();
    void updateTableTooltip();

    std::unique_ptr<bso::session::ViewSession> session;
    bso::plugin::ViewerSettings settings;
    std::unique_ptr<bso::ui::ActionRegistry> actions;
    Widgets widgets;
    bso::ui::ViewerTheme theme;
    // The parts, children of this widget.
    bso::plugin::TableList* tableList = nullptr;
    bso::plugin::SearchController* search = nullptr;
    bso::plugin::FilterController* filters = nullptr;
    bso::plugin::CellDetail* detail = nullptr;
    bso::plugin::ProfileController* profile = nullptr;
    bso::plugin::SaveController* saving = nullptr;
    bso::plugin::ReadingChoices* reading = nullptr;
    std::unique_ptr<bso::plugin::PageNavigator> navigator;
    std::unique_ptr<bso::plugin::AutomationSurface> surface;
    bso::plugin::FileFacts facts;
    bso::plugin::WholeTableLoad wholeTable;
    // The file the host handed over with the format it asked for (empty:
    // by extension), and the file, format and table on screen.
    QString hostPath;
    QString hostFormat;
    QString currentPath;
    std::shared_ptr<const bso::core::FormatDescriptor> currentFormat;
    QString currentTable;
    Failures failures;
};
