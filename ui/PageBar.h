// The thin bar under the table with first / previous / next / last page
// buttons around a "page / pages" label. It shows a PagerState and reports
// clicks (the label's too: it opens "Go to"); the controller decides what a
// click does.
#pragma once

#include "core/PagerState.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace bso::ui {

class PageBar : public QWidget {
    Q_OBJECT
public:
    explicit PageBar(QWidget* parent = nullptr);

    void setPagerState(const bso::core::PagerState& state);
    const bso::core::PagerState& pagerState() const;
    bool shouldBeVisible() const;
    enum class Move { First, Previous, Next, Last };
    // The move's button is enabled: the page exists and nothing is in flight.
    bool canMove(Move move) const;
    void setBusy(bool busy);
    void updateTheme(bool dark, double dpr);
    void setShortcutHints(const QString& first, const QString& prev, const QString& next, const QString& last);

signals:
    void firstClicked();
    void prevClicked();
    void nextClicked();
    void lastClicked();
    void pageLabelClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDisplay();
    void updateIcons();
    void updateTooltips();

    QHBoxLayout* boxLayout = nullptr;
    QPushButton* firstButton = nullptr;
    QPushButton* prevButton = nullptr;
    QLabel* pageLabel = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* lastButton = nullptr;
    QString firstHint;
    QString prevHint;
    QString nextHint;
    QString lastHint;
    bso::core::PagerState pager;
    bool busy = false;
    bool dark = false;
    double scale = 1.0;
};

} // namespace bso::ui
