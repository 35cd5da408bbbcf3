// A read-only pane beside the table that shows one cell whole: its text, a
// NULL as such, or a BLOB as its size and a hex dump of its first bytes. The
// page's text is shown at once; the whole cell follows when the owner has it
// read. The text can be selected and copied, all of it with "Copy"; of a
// very long text the pane shows the start.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace bso::ui {

class CellDetailPane : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Reading, Shown, Failed };

    explicit CellDetailPane(QWidget* parent = nullptr);

    // Shows the cell as the page holds it; `shortened`: the page cut it.
    void showPageCell(const QString& title, const QString& text, bool shortened);
    // The whole cell is being read; the page's text stays meanwhile.
    void showReading();
    void showText(const QString& text);
    void showNull(const QString& title);
    // `head`: the first bytes of the BLOB of `size` bytes.
    void showBlob(quint64 size, const QByteArray& head);
    // The whole cell could not be read: the page's text stays, with why.
    void showFailure(const QString& error);

    // The width the pane needs to show its lines whole: a hex dump's line,
    // nothing in particular (0) for text that wraps.
    int preferredContentWidth() const;

    State state() const { return state_; }
    QString title() const;
    // What the line under the title says of the cell.
    QString kindText() const;
    // What the text area holds (of a long text, its start).
    QString text() const;

    void updateTheme(bool dark, double dpr);

signals:
    // The user closed the pane (its button or Escape).
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setContent(const QString& text, bool monospace, bool nullMark);
    void setKind(const QString& text);
    // Gives the line under the title the height its wrapped text needs at
    // the pane's width (a splitter hands the pane no height for width).
    void fitKindHeight();
    // The line under the title for a text: its length, and how much of it
    // the text area shows.
    QString textKind(const QString& text) const;
    void close();

    QLabel* titleLabel = nullptr;
    QLabel* kindLabel = nullptr;
    QPlainTextEdit* textView = nullptr;
    QPushButton* copyButton = nullptr;
    QToolButton* closeButton = nullptr;
    // What Copy takes: all of a text the text area shows only the start of.
    QString wholeText;
    State state_ = State::Empty;
    // The page's text was cut: said again when a read of the whole fails.
    bool pageShortened = false;
    double scale = 1.0;
};

} // namespace bso::ui
