/*
 * Keeps a table's filter conditions per column and lays a recycled set of line edits under the
 * header sections on screen. Header changes and scrolling lead to layoutFields(), which binds
 * fields to columns, makes more when short, and fills newly bound ones through showField(). Typing
 * writes back to the stored text, Enter emits a signal, and the owner answers through
 * setAccepted() or setRefused(), which restyle the field and rebuild the note. pool_ and shown_
 * run in parallel: one index means the same field in both.
 */
#include "ui/FilterRow.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace bso::ui {

namespace {

// Sizes at a ratio of 1.
constexpr int kFieldHeight = 22;
// Between a field and its section's edges, so that neighbours stay apart.
constexpr int kFieldInset = 1;
constexpr int kNoteMargin = 4;
// The frame and padding around a placeholder.
constexpr int kPlaceholderRoom = 10;

// The colours go into style sheets and QColor as strings. kLight and kDark fill them by position,
// so the order of the members matters.
struct FieldColours {
    const char* frame;
    const char* background;
    const char* text;
    const char* placeholder;
    // A field in force.
    const char* acceptedFrame;
    const char* acceptedBackground;
    // A refused field's frame, and the note's text; each reads on the
    // theme's background with a contrast of at least 4.5.
    const char* refused;
};

constexpr FieldColours kLight{"#c8c8c8", "#ffffff", "#1f1f1f", "#8a8a8a", "#5b8def", "#e8f0fe", "#c62828"};
constexpr FieldColours kDark{"#4a4a4a", "#2b2b2b", "#e6e6e6", "#8c8c8c", "#5b8def", "#1f3347", "#ff6b6b"};

const FieldColours& coloursFor(bool dark) { return dark ? kDark : kLight; }

} // namespace

FilterRow::FilterRow(QHeaderView* header, QWidget* parent)
    : QWidget(parent)
    , header_(header)
    , note_(new QLabel(this))
{
    setObjectName(QStringLiteral("filterRow"));
    note_->setObjectName(QStringLiteral("filterNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    connect(header, &QHeaderView::sectionResized, this, &FilterRow::followHeader);
    connect(header, &QHeaderView::sectionMoved, this, &FilterRow::followHeader);
    connect(header, &QHeaderView::sectionCountChanged, this, &FilterRow::followHeader);
    connect(header, &QHeaderView::geometriesChanged, this, &FilterRow::followHeader);
    header->installEventFilter(this);
    // Field positions are computed from the viewport, which can move or resize within the header,
    // so it is watched as well as the header itself.
    header->viewport()->installEventFilter(this);
    // The table moves the header's sections when it scrolls, before the
    // scroll bar's later listeners hear of it.
    if (auto* view = qobject_cast<QAbstractScrollArea*>(header->parentWidget()))
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FilterRow::layoutFields);
    updateTheme(false, 1.0);
}

void FilterRow::setColumns(const QStringList& names)
{
    fields_.assign(static_cast<size_t>(names.size()), Field{});
    for (qsizetype i = 0; i < names.size(); ++i)
        fields_[static_cast<size_t>(i)].name = names.at(i);
    // Unbinds the fields but keeps them for reuse. A field left bound would count as already
    // placed in layoutFields() and go on showing the text of the previous columns.
    std::fill(shown_.begin(), shown_.end(), -1);
    layoutFields();
    updateNote();
}

void FilterRow::setCondition(int column, const QString& text)
{
    if (!validColumn(column))
        return;
    Field& field = fields_[static_cast<size_t>(column)];
    field.text = text;
    field.state = text.isEmpty() ? FieldState::Empty : FieldState::Typed;
    field.reason.clear();
    if (QLineEdit* edit = fieldOf(column))
        showField(edit, column);
    updateNote();
}

QString FilterRow::condition(int column) const
{
    return validColumn(column) ? fields_[static_cast<size_t>(column)].text : QString();
}

void FilterRow::setAccepted(int column)
{
    // A column with no stored text cannot be in force, so it keeps the state it has.
    if (!validColumn(column) || fields_[static_cast<size_t>(column)].text.isEmpty())
        return;
    Field& field = fields_[static_cast<size_t>(column)];
    field.state = FieldState::Accepted;
    field.reason.clear();
    if (QLineEdit* edit = fieldOf(column))
        showField(edit, column);
    updateNote();
}

void FilterRow::setRefused(int column, const QString& reason)
{
    if (!validColumn(column))
        return;
    Field& field = fields_[static_cast<size_t>(column)];
    field.state = FieldState::Refused;
    field.reason = reason;
    if (QLineEdit* edit = fieldOf(column))
        showField(edit, column);
    updateNote();
}

FilterRow::FieldState FilterRow::state(int column) const
{
    return validColumn(column) ? fields_[static_cast<size_t>(column)].state : FieldState::Empty;
}

void FilterRow::setUnplacedRefusals(const QStringList& refusals)
{
    // An unchanged list returns early, because updateNote() also places the fields again.
    if (refusals == unplaced_)
        return;
    unplaced_ = refusals;
    updateNote();
}

void FilterRow::clear()
{
    // The name stays, since the tooltips and the note still need it.
    for (Field& field : fields_)
        field = Field{field.name, {}, FieldState::Empty, {}};
    unplaced_.clear();
    for (size_t i = 0; i < pool_.size(); ++i) {
        if (shown_[i] >= 0)
            showField(pool_[i], shown_[i]);
    }
    updateNote();
}

QLineEdit* FilterRow::fieldOf(int column) const
{
    for (size_t i = 0; i < pool_.size(); ++i) {
        // Unbound fields hold -1 in shown_, so without the second test a request for column -1
        // would return one of them.
        if (shown_[i] == column && column >= 0)
            return pool_[i];
    }
    return nullptr;
}

void FilterRow::focusField(int column)
{
    if (!validColumn(column) || !header_)
        return;
    auto* view = qobject_cast<QAbstractItemView*>(header_->parentWidget());
    if (view && view->model() && view->model()->rowCount() > 0) {
        // With no current cell, row() is -1 and row 0 is used. An empty model has no index to
        // scroll to, hence the test above.
        const int row = std::max(view->currentIndex().row(), 0);
        view->scrollTo(view->model()->index(row, column));
    }
    // Binds a field to the section just scrolled to, so that fieldOf() can find it at once.
    layoutFields();
    if (QLineEdit* edit = fieldOf(column)) {
        edit->setFocus(Qt::ShortcutFocusReason);
        edit->selectAll();
    }
}

QLineEdit* FilterRow::makeField()
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("filterField"));
    edit->setFrame(true);
    edit->installEventFilter(this);
    // textEdited comes from the user's edits and not from setText(), so showField() can refill a
    // field without writing back here.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        // Looked up when the signal arrives, since the field may have been handed to another
        // column after it was made.
        const int column = columnOf(edit);
        if (!validColumn(column))
            return;
        // The field's mark stays that of the condition in force until Enter.
        fields_[static_cast<size_t>(column)].text = text;
    });
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
        const int column = columnOf(edit);
        if (validColumn(column))
            emit conditionEntered(column, edit->text());
    });
    // Both vectors grow together. styleField() then finds no column for the field and gives it the
    // empty look.
    pool_.push_back(edit);
    shown_.push_back(-1);
    styleField(edit);
    return edit;
}

int FilterRow::columnOf(const QObject* edit) const
{
    for (size_t i = 0; i < pool_.size(); ++i) {
        if (pool_[i] == edit)
            return shown_[i];
    }
    return -1;
}

void FilterRow::followHeader()
{
    layoutFields();
    // Some changes are signalled before the header's state has them (a
    // hidden section is resized to nothing first): once more after them.
    if (relayoutPending_)
        return;
    // However many signals arrive before the event loop runs, one queued pass follows them. The
    // flag is cleared before that pass, so that later changes can queue another.
    relayoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            relayoutPending_ = false;
            layoutFields();
        },
        Qt::QueuedConnection);
}

void FilterRow::layoutFields()
{
    // A nested call returns at once, so pool_ and shown_ do not change under the loops below.
    if (!header_ || placing_)
        return;
    placing_ = true;
    // The sections on screen, left to right.
    std::vector<int> columns;
    // The header and the stored conditions can differ in number, for example when the model
    // changes before setColumns() is called. Only columns known to both get a field.
    const int count = std::min(header_->count(), columnCount());
    const int viewportWidth = header_->viewport()->width();
    int first = header_->visualIndexAt(0);
    int last = header_->visualIndexAt(viewportWidth - 1);
    if (first < 0)
        first = 0;
    // visualIndexAt() gives -1 where no section lies, as to the right of the last one when the
    // sections do not fill the viewport; the range then runs to the last section.
    if (last < 0)
        last = header_->count() - 1;
    for (int visual = first; visual <= last && count > 0; ++visual) {
        // The walk is in visual order, but logical indexes are stored: they stay the same when the
        // user drags a column elsewhere.
        const int logical = header_->logicalIndex(visual);
        if (logical >= 0 && logical < count && !header_->isSectionHidden(logical))
            columns.push_back(logical);
    }
    // A field keeps its column while that column is on screen.
    std::vector<bool> placed(columns.size(), false);
    // Say the fields show columns 2, 3 and 4, and a scroll puts 3, 4 and 5 on screen: 3 and 4 keep
    // their fields, while that of 2 is unbound here and handed to 5 below.
    for (size_t i = 0; i < pool_.size(); ++i) {
        const auto at = std::find(columns.begin(), columns.end(), shown_[i]);
        if (at == columns.end())
            shown_[i] = -1;
        else
            placed[static_cast<size_t>(at - columns.begin())] = true;
    }
    size_t free = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (placed[c])
            continue;
        // The search only moves forward, because the fields before this index are bound by now.
        while (free < pool_.size() && shown_[free] >= 0)
            ++free;
        // makeField() appends exactly at this index, so the two lines after it stay in range. The
        // pool is never shrunk.
        if (free == pool_.size())
            makeField();
        shown_[free] = columns[c];
        showField(pool_[free], columns[c]);
    }
    // The row and the header's viewport may have different left edges; going through global
    // coordinates gives the offset whatever widgets lie between them.
    const int origin = mapFromGlobal(header_->viewport()->mapToGlobal(QPoint(0, 0))).x();
    const int inset = qRound(kFieldInset * scale_);
    const QString placeholder = tr("Filter");
    for (size_t i = 0; i < pool_.size(); ++i) {
        QLineEdit* edit = pool_[i];
        if (shown_[i] < 0) {
            edit->hide();
            continue;
        }
        // With an origin of 0 and an inset of 1, a section at 100 that is 80 wide gets a field at
        // 101 that is 78 wide.
        const int x = origin + header_->sectionViewportPosition(shown_[i]);
        const int width = std::max(header_->sectionSize(shown_[i]) - 2 * inset, 0);
        edit->setGeometry(x + inset, inset, width, fieldHeight());
        // A field too narrow for the word shows none rather than "…".
        const bool roomy = edit->fontMetrics().horizontalAdvance(placeholder) + kPlaceholderRoom * scale_ <= width;
        edit->setPlaceholderText(roomy ? placeholder : QString());
        edit->show();
    }
    placing_ = false;
}

void FilterRow::showField(QLineEdit* edit, int column)
{
    const Field& field = fields_[static_cast<size_t>(column)];
    // While the user types, the stored text already equals the field's, so setText() is skipped
    // and the cursor and undo history are left alone.
    if (edit->text() != field.text) {
        edit->setText(field.text);
        // A condition wider than its field shows its start: the operator.
        edit->setCursorPosition(0);
    }
    edit->setProperty("fieldState", static_cast<int>(field.state));
    // The two-string arg() fills both places in one pass, so a column name that itself contains %2
    // comes out unchanged.
    edit->setToolTip(field.state == FieldState::Refused
                         ? tr("%1: %2").arg(field.name, field.reason)
                         : tr("Filter %1: >100, =text, 1..9, ~pattern, empty, or text it contains").arg(field.name));
    styleField(edit);
}

void FilterRow::styleField(QLineEdit* edit) const
{
    const FieldColours& c = coloursFor(dark_);
    const int column = columnOf(edit);
    const FieldState state = validColumn(column) ? fields_[static_cast<size_t>(column)].state : FieldState::Empty;
    QString frame = QLatin1String(c.frame);
    QString background = QLatin1String(c.background);
    int border = 1;
    switch (state) {
    // A typed condition looks like an empty field; the frame changes only with the owner's answer.
    case FieldState::Empty:
    case FieldState::Typed:
        break;
    case FieldState::Accepted:
        frame = QLatin1String(c.acceptedFrame);
        background = QLatin1String(c.acceptedBackground);
        break;
    case FieldState::Refused:
        frame = QLatin1String(c.refused);
        border = 2;
        break;
    }
    QFont font = this->font();
    // Set either way, so a field taken over from an accepted column loses its bold.
    font.setBold(state == FieldState::Accepted);
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(QLatin1String(c.placeholder)));
    edit->setPalette(palette);
    // At a scale of 1.5 a refused field gets a 3px border, a 3px radius and 5px of padding (4.5
    // rounded up).
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: %3px; padding: 0 %4px;"
                                       " background: %5; color: %6; }")
                            .arg(qRound(border * scale_))
                            .arg(frame)
                            .arg(qRound(2 * scale_))
                            .arg(qRound(3 * scale_))
                            .arg(background, QLatin1String(c.text)));
}

void FilterRow::updateNote()
{
    QStringList reasons;
    for (const Field& field : fields_) {
        if (field.state == FieldState::Refused)
            reasons << tr("%1: %2").arg(field.name, field.reason);
    }
    // Refusals with a field come first, in column order, then those without one.
    reasons << unplaced_;
    const bool shown = !reasons.isEmpty();
    const QString text = reasons.join(QStringLiteral("  \u00b7  "));
    note_->setText(text);
    note_->setToolTip(text);
    // Equal values mean the visibility has to change. isHidden() tells the note's own setting,
    // whereas isVisible() would also be false while a parent is hidden.
    if (shown == note_->isHidden()) {
        note_->setVisible(shown);
        // For a visible parent without a layout, such as FilterHeader, this posts a LayoutRequest,
        // upon which the header reads sizeHint() again with the note counted in or out.
        updateGeometry();
        // The header makes room at once, not after the next events.
        if (parentWidget())
            QCoreApplication::sendPostedEvents(parentWidget(), QEvent::LayoutRequest);
    }
    // The note's height can follow its text while the row keeps its size, so the placing is run
    // directly. The handler does not use its event, which makes null acceptable.
    resizeEvent(nullptr);
}

int FilterRow::fieldHeight() const { return qRound(kFieldHeight * scale_); }

QSize FilterRow::sizeHint() const
{
    const int inset = qRound(kFieldInset * scale_);
    // At a scale of 1 this is 22 + 2 = 24; a note 16 high makes it 24 + 16 + 1 = 41.
    int height = fieldHeight() + 2 * inset;
    if (!note_->isHidden())
        height += note_->sizeHint().height() + inset;
    return QSize(header_ ? header_->length() : 0, height);
}

void FilterRow::resizeEvent(QResizeEvent*)
{
    const int inset = qRound(kFieldInset * scale_);
    const int margin = qRound(kNoteMargin * scale_);
    const int top = fieldHeight() + 2 * inset;
    note_->setGeometry(margin, top, std::max(width() - 2 * margin, 0), note_->sizeHint().height());
    layoutFields();
}

void FilterRow::updateTheme(bool dark, double dpr)
{
    dark_ = dark;
    // Sizes are multiplied by this ratio, so zero or a negative value falls back to 1 instead of
    // collapsing the fields. It must be set before styleField() and fieldHeight() read it.
    scale_ = dpr > 0 ? dpr : 1.0;
    note_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(coloursFor(dark).refused)));
    for (QLineEdit* edit : pool_)
        styleField(edit);
    // The height hint changes with the scale, so the parent is told. The fields are also placed
    // directly, in case the row itself is not resized.
    updateGeometry();
    layoutFields();
}

bool FilterRow::eventFilter(QObject* watched, QEvent* event)
{
    // One filter serves two kinds of object: the line edits, for their keys, and the header with
    // its viewport, for their geometry.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int column = columnOf(watched);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && validColumn(column)) {
            emit escapePressed(column);
            // Consumed, so the key does not travel on to parent widgets, where Escape could close
            // a dialog. Escape with a modifier goes to the field as usual.
            return true;
        }
        return false;
    }
    if (header_ && (watched == header_ || watched == header_->viewport())) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show)
            followHeader();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace bso::ui
