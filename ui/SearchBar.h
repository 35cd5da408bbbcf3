// The bar above the table with the filter field. Typing reports the text
// once, 150 ms after the last keystroke; Return and Shift+Return ask for the
// next and previous match. A magnifier icon sits inside the field.
//
// In paged mode the bar also offers the whole-file filter: a "Whole file"
// button and two toggles for its rules (match case, regular expression).
// Escape is reported, and consumed, only while the owner has a use for it.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace bso::ui {

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void clear();
    void selectAll();
    // The find action: the filter field takes the keyboard focus with its
    // text selected, so that typing replaces it.
    void focusFilter();
    void updateDPR(double dpr);
    void updateTheme(bool dark);
    void setPagedMode(bool paged);
    // The toggles and "Whole file" are offered (a paged view).
    bool offersWholeFile() const;

    bool matchCase() const;
    bool regex() const;
    // Sets the toggles without reporting a change.
    void setRuleToggles(bool regex, bool matchCase);
    void setEscapeHandled(bool handled);
    // Shows that the filter looks in one column only; an empty name hides
    // the note. A click on the note reports scopeCleared.
    void setScope(const QString& columnName);

    static constexpr int kDebounceMs = 150;

signals:
    void filterChanged(const QString& text);
    void nextMatch();
    void prevMatch();
    void wholeFileRequested();
    // A toggle was switched by the user.
    void ruleTogglesChanged();
    // The user changed the text (not setText).
    void textEdited();
    void escapePressed();
    void scopeCleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();
    void positionIcon();

    QHBoxLayout* boxLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLineEdit* lineEdit = nullptr;
    QTimer* debounceTimer = nullptr;
    QToolButton* matchCaseButton = nullptr;
    QToolButton* regexButton = nullptr;
    QToolButton* wholeFileButton = nullptr;
    QToolButton* scopeChip = nullptr;
    double scale = 1.0;
    bool dark = false;
    bool escapeHandled = false;
};

} // namespace bso::ui
