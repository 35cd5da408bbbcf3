// The one-line bar at the bottom of the viewer: what is loaded, indexing
// progress and errors, warnings, and the filter's match count in front of
// it all; a busy indicator and a "Sorting... Cancel" note. When the format
// has a menu (how a text file is read), the format's name in the summary is
// a link that opens it. While a whole-file
// search is in force its count replaces the page's, and a "Searching… 43%
// Cancel" note shows while it runs. The current cell's place and value show
// beside the summary, which keeps its link. A save of the view shows
// "Saving… 43% Cancel" while it runs, then what became of it. Every link is in the theme's
// one link colour (ViewerTheme). The controller chooses what to show, the
// bar composes the texts.
//
// Its 25 fields are its child widgets and the texts it was told, kept apart
// because each is told on its own and the line is composed from all of
// them; those that change together (the page filter, a page's summary) are
// records.
#pragma once

#include "ui/MatchSummary.h"
#include "ui/ViewerTheme.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;

namespace bso::ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    using WholeFileSearch = WholeFileSearchState;
    // A save of the view: running, or how it ended.
    struct SaveNote {
        enum class Phase { Running, Saved, Failed };
        Phase phase = Phase::Running;
        long long rows = 0;
        std::optional<long long> total;
        // The target's file name.
        QString file;
        QString error;
    };

    explicit StatusBar(QWidget* parent = nullptr);

    void setLoadInfo(int rows, int columns, long long fileSize, long long elapsedMs, const QString& formatName,
                     const QString& libraryCredit, bool truncated, unsigned long long totalRows);
    void setPagedLoadInfo(long long firstRow, long long lastRow, std::optional<long long> totalRows, int columns,
                          long long fileSize, long long elapsedMs, const QString& formatName,
                          const QString& libraryCredit);
    void updatePagedTotal(long long totalRows);
    void setIndexingProgress(long long records);
    void setIndexingFailed(const QString& error);
    void setWarning(const QString& text);
    void setPagedMode(bool on);
    void setFilterMatchCount(int count, bool active);
    void setValueText(const QString& text);
    // The current cell beside the summary, shortened to the room it has;
    // empty hides it.
    void setCellText(const QString& text);
    // The line as shown, in plain text.
    QString text() const;
    // The menu the format's name opens; null: the name is plain text. The
    // bar does not own the menu.
    void setFormatMenu(QMenu* menu);
    // Opens the format's menu over the bar, when there is one.
    void showFormatMenu();
    void restoreInfo();
    void showLoading();
    void hideLoading();
    void clear();
    void setSorting(bool sorting);
    // How far the sort has got, in percent; -1 while unknown.
    void setSortProgress(int percent);
    // Null: no whole-file filter is in force.
    void setWholeFileSearch(const std::optional<WholeFileSearch>& search);
    // A note of how the file is read, with a link to the reading options
    // when the format has them; empty hides it. It stays until replaced or
    // the bar is cleared.
    void setReadingNotice(const QString& text);
    // Null hides the note.
    void setSaveNote(const std::optional<SaveNote>& note);
    void updateTheme(bool dark, double dpr);

signals:
    void cancelSortRequested();
    void cancelSearchRequested();
    void cancelSaveRequested();
    // The note of a save that failed was dismissed.
    void saveNoteDismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDisplay();
    // The current cell's text (its label's tooltip) cut to the label.
    void elideCellText();
    void rebuildPagedTexts();
    void resetLoadInfo();
    QString indexingErrorText() const;
    // The summary, or the progress while indexing runs, or the error.
    QString currentInfoText() const;
    // What goes in front of the value text: the search's or filter's count.
    QString displayPrefix() const;
    // The line with the format's name as the link to its menu.
    QString linkedText(const QString& prefix) const;
    // A link in the theme's link colour.
    QString link(const QString& href, const QString& text) const;

    QHBoxLayout* boxLayout = nullptr;
    QLabel* infoLabel = nullptr;
    QPointer<QMenu> formatMenu;
    // The line on screen, in plain text.
    QString shownText;
    QLabel* noticeLabel = nullptr;
    QString notice;
    QLabel* sortLabel = nullptr;
    QLabel* searchLabel = nullptr;
    QLabel* saveLabel = nullptr;
    std::optional<SaveNote> saveNote;
    QLabel* cellLabel = nullptr;
    QColor linkColour = ViewerTheme::linkColour(false);
    // The sort's progress shown, -1 while unknown.
    int sortPercent = -1;
    std::optional<WholeFileSearch> search;
    QProgressBar* progressBar = nullptr;
    double scale = 1.0;
    QString infoText;
    QString valueText;
    // The filter of the rows on screen; its `paged` is the bar's mode.
    PageFilterState filter;
    bool hasLoadInfo = false;
    bool indexing = false;
    QString progressText;
    QString indexingError;
    QString lastWarning;
    // The summary of a page of a paged view.
    struct PagedSummary {
        long long firstRow = 0;
        long long lastRow = 0;
        std::optional<long long> total;
        int columns = 0;
        QString formatName;
    };
    PagedSummary paged;
};

} // namespace bso::ui
