// The small "Go to" box over the page bar: the user types a row number or a
// page number of the view (the box starts on the kind it was opened for and a
// switch changes it) and presses Enter. It reports the number asked for; the
// controller moves the view. Escape or a click elsewhere closes it.
#pragma once

#include <QFrame>

#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;

namespace bso::ui {

class GoToPopup : public QFrame {
    Q_OBJECT
public:
    enum class Target { Row, Page };

    explicit GoToPopup(QWidget* parent = nullptr);

    // Shows the box with its bottom-left corner at `bottomLeft` (global),
    // asking for `target`; the totals, when known, are shown as the range.
    // `ofView`: the view is filtered or sorted, so a row is its place in
    // the view rather than its number in the file, and the box says so.
    void ask(Target target, std::optional<int64_t> rows, std::optional<int64_t> pages, const QPoint& bottomLeft,
             bool ofView = false);
    void updateTheme(bool dark, double dpr);

    // The number a user typed: digits, with spaces, commas, dots, apostrophes
    // or underscores between groups; nothing else.
    static std::optional<int64_t> parseNumber(const QString& text);

signals:
    void rowRequested(qint64 row);
    void pageRequested(qint64 page);

private:
    void accept();
    void updatePlaceholder();

    QComboBox* targetBox = nullptr;
    QLineEdit* numberEdit = nullptr;
    std::optional<int64_t> rowTotal;
    std::optional<int64_t> pageTotal;
};

} // namespace bso::ui
