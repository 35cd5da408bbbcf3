// A pane beside the table that shows the profile of one column
// (core/ColumnProfile.h) over the whole file or over the rows of a filtered
// view: its heading names both. While a profile runs the pane shows what was
// counted so far under "Profiling… 43%", a thin progress bar and a Cancel
// link (Esc does the same while the pane has the focus); a profile stopped
// before its end says where it stopped, and one that failed says why.
//
// The pane only shows and asks: a click on a common value or on a bar of
// the histogram is a signal, and its owner filters the view. "Copy profile"
// puts the profile as Markdown (ui/ProfileMarkdown.h) on the clipboard.
#pragma once

#include "core/ColumnProfile.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace bso::ui {

class ProfileBody;

class ProfilePane : public QWidget {
    Q_OBJECT
public:
    // Waiting: a filtered view's profile waits for its search to end.
    enum class State { Empty, Waiting, Running, Shown, Failed };

    explicit ProfilePane(QWidget* parent = nullptr);

    // `column` and `filteredView` make the heading: "price · whole file".
    // A profile on its way, with what it counted so far.
    void showRunning(const QString& column, bool filteredView, const core::ColumnProfile& profile);
    // A filtered view's profile that waits for its search to end.
    void showWaiting(const QString& column);
    // A profile that ended: complete, or stopped and so partial.
    void showProfile(const QString& column, bool filteredView, const core::ColumnProfile& profile);
    // The profile could not be made: `error` says why.
    void showFailure(const QString& column, bool filteredView, const QString& error);
    void clear();

    State state() const { return state_; }
    QString title() const;
    // The line under the heading: the progress, where a partial profile
    // stopped, or the failure; empty for a complete profile.
    QString statusText() const;
    // What "Copy profile" puts on the clipboard; empty without a profile.
    QString markdown() const;

    void updateTheme(bool dark, double dpr);

    // About 300 pixels wide (at ratio 1): the width the pane reads well at.
    QSize sizeHint() const override;

signals:
    // A click on a common value: its whole text, as the file holds it.
    void valueActivated(const QString& text);
    // A click on a bar of the histogram.
    void rangeActivated(const bso::core::HistogramBin& bin);
    // Cancel, or Esc while the profile runs.
    void cancelRequested();
    // The user closed the pane (its button, or Esc when nothing runs).
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showTitled(const QString& column, bool filteredView, State state);
    void setStatus(const QString& text, bool running);
    void setLinks();
    void close();

    QLabel* titleLabel = nullptr;
    QLabel* copyLink = nullptr;
    QToolButton* closeButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* cancelLink = nullptr;
    QProgressBar* progress = nullptr;
    QScrollArea* scroll = nullptr;
    ProfileBody* body = nullptr;
    core::ColumnProfile profile_;
    QString column_;
    bool filteredView_ = false;
    State state_ = State::Empty;
    bool dark_ = false;
    double scale = 1.0;
};

} // namespace bso::ui
