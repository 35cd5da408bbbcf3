// The filter row: one small field per column, each under its header
// section, following the sections as they are resized, moved, hidden and
// scrolled. Enter in a field reports its condition; Escape is reported
// for the owner to stop a running filter or clear the field. A field the
// owner accepted is in force (bold, tinted); one it refused has a red
// frame, its reason as its tooltip and in a note under the row, which
// names the column.
//
// The conditions are kept per column here, the fields are not: a table of
// thousands of columns shows a few dozen of them, so the row keeps a pool
// of fields for the sections on screen and hands them to other columns as
// the sections move. A field keeps its column while that column stays on
// screen, so the one being typed in keeps the focus.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QHeaderView;
class QLabel;
class QLineEdit;

namespace bso::ui {

class FilterRow : public QWidget {
    Q_OBJECT
public:
    enum class FieldState { Empty, Typed, Accepted, Refused };

    // Follows `header`, a table's horizontal header.
    explicit FilterRow(QHeaderView* header, QWidget* parent = nullptr);

    // One field per name, every field empty.
    void setColumns(const QStringList& names);
    int columnCount() const { return static_cast<int>(fields_.size()); }
    // Sets a field's text (Typed, or Empty for none), without a signal.
    void setCondition(int column, const QString& text);
    QString condition(int column) const;
    // The field's condition is in force.
    void setAccepted(int column);
    // The field's condition cannot be used, for `reason`.
    void setRefused(int column, const QString& reason);
    FieldState state(int column) const;
    // Refusals of conditions that have no field (their column has gone),
    // each with its column's name, shown in the note after the fields'.
    void setUnplacedRefusals(const QStringList& refusals);
    // Empties every field.
    void clear();
    // Gives the field of `column` the focus, its text selected, scrolling
    // it into view first when the table can.
    void focusField(int column);
    // The field on screen for `column`; null when its section is not.
    QLineEdit* fieldOf(int column) const;
    void updateTheme(bool dark, double dpr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Enter in the field of `column`; an empty text clears it.
    void conditionEntered(int column, const QString& text);
    // Escape in the field of `column`.
    void escapePressed(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        QString name;
        QString text;
        FieldState state = FieldState::Empty;
        QString reason;
    };

    QLineEdit* makeField();
    // Hands the pool's fields to the sections on screen and places them.
    void layoutFields();
    // The header changed: the fields are placed now and once more after
    // the events in flight.
    void followHeader();
    void showField(QLineEdit* edit, int column);
    void styleField(QLineEdit* edit) const;
    void updateNote();
    int fieldHeight() const;
    int columnOf(const QObject* edit) const;
    bool validColumn(int column) const { return column >= 0 && column < columnCount(); }

    QPointer<QHeaderView> header_;
    std::vector<Field> fields_;
    QStringList unplaced_;
    // The fields made so far, and the column each shows (-1: none).
    std::vector<QLineEdit*> pool_;
    std::vector<int> shown_;
    QLabel* note_ = nullptr;
    bool dark_ = false;
    double scale_ = 1.0;
    // Set while the fields are being placed: a reassigned field's text
    // change is not the user's.
    bool placing_ = false;
    bool relayoutPending_ = false;
};

} // namespace bso::ui
