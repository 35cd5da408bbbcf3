// The bar above the table with the filter field. Typing reports the text
// once, 150 ms after the last keystroke; Return and Shift+Return ask for the
// next and previous match. A magnifier icon sits inside the field.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;

namespace bso::ui {

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void clear();
    void selectAll();
    void updateDPR(double dpr);
    void updateTheme(bool dark);
    void setPagedMode(bool paged);

    static constexpr int kDebounceMs = 150;

signals:
    void filterChanged(const QString& text);
    void nextMatch();
    void prevMatch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();
    void positionIcon();

    QHBoxLayout* boxLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLineEdit* lineEdit = nullptr;
    QTimer* debounceTimer = nullptr;
    double scale = 1.0;
    bool dark = false;
};

} // namespace bso::ui
