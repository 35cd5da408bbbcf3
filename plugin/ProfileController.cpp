/*
 * Runs the column profile pane: it asks the session for a column's profile, shows each phase the
 * session reports and turns clicks on values and bins into filter conditions. Answers come back
 * through onProfileChanged(), which keeps a copy in shown_; the clicks, the automation calls and
 * state() all work from that copy. A hidden pane takes no answers, so open() shows it before
 * asking. The filters go through the FilterController and appear in its row like typed ones.
 */
#include "plugin/ProfileController.h"

#include "contract/HostProtocol.h"
#include "plugin/FilterController.h"
#include "session/ViewSession.h"
#include "ui/ActionRegistry.h"
#include "ui/ProfilePane.h"
#include "ui/TableModel.h"
#include "ui/TableRenderer.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTableView>

namespace bso::plugin {

namespace {

using Phase = session::ProfileView::Phase;

// How the table and the pane share a change of the area's width.
constexpr int kTableStretch = 3;
constexpr int kPaneStretch = 1;
// The most of the area the pane takes when it opens, as a divisor.
constexpr int kWidestShare = 2;
// Digits a range's ends are written with in the filter's field.
constexpr int kRangeDigits = 10;

vantor::ProfileState::Phase phaseOf(Phase phase)
{
    using Out = vantor::ProfileState::Phase;
    switch (phase) {
    case Phase::WaitingForSearch:
        return Out::WaitingForSearch;
    case Phase::Running:
        return Out::Running;
    case Phase::Complete:
        return Out::Complete;
    case Phase::Stopped:
        return Out::Stopped;
    case Phase::Failed:
        return Out::Failed;
    }
    // Reached only by a value outside the enum, which is reported as a failure.
    return Out::Failed;
}

vantor::ProfileState::Kind kindOf(core::ProfileKind kind)
{
    using Out = vantor::ProfileState::Kind;
    switch (kind) {
    case core::ProfileKind::Text:
        return Out::Text;
    case core::ProfileKind::Number:
        return Out::Number;
    case core::ProfileKind::Date:
        return Out::Date;
    }
    return Out::Text;
}

std::optional<QString> textOf(const std::optional<std::string>& text)
{
    // A missing text stays missing instead of becoming an empty string, which could be a real
    // value of the column.
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// The automation's copy of a profile, in Qt's types.
void copyProfile(const core::ColumnProfile& p, vantor::ProfileState& out)
{
    out.kind = kindOf(p.kind);
    out.done = p.done;
    out.rows = p.rows;
    out.empty = p.empty;
    out.nulls = p.nulls;
    out.distinct = p.distinct;
    // Values and bins are appended, so `out` has to come in with empty lists.
    for (const core::ProfileValue& value : p.top)
        out.top.append({QString::fromStdString(value.text), value.count});
    out.other = p.other;
    out.numbers = p.numbers;
    out.notNumbers = p.notNumbers;
    out.min = p.min;
    out.max = p.max;
    out.mean = p.mean;
    out.sum = p.sum;
    out.stddev = p.stddev;
    out.p25 = p.p25;
    out.p50 = p.p50;
    out.p75 = p.p75;
    for (const core::HistogramBin& bin : p.histogram)
        out.histogram.append(
            {bin.from, bin.to, QString::fromStdString(bin.fromText), QString::fromStdString(bin.toText), bin.count});
    out.minLength = p.minLength;
    out.maxLength = p.maxLength;
    out.first = textOf(p.first);
    out.last = textOf(p.last);
}

} // namespace

ProfileController::ProfileController(QWidget* viewer, const Parts& parts, ui::ActionRegistry& actions)
    : QObject(viewer)
    , parts_(parts)
    , pane_(new ui::ProfilePane(parts.area))
{
    pane_->hide();
    // addWidget() puts the pane last in the splitter. Its index is looked up because other panes
    // may share the area, while the table is expected at index 0, here and in fitWidth().
    parts_.area->addWidget(pane_);
    parts_.area->setStretchFactor(parts_.area->indexOf(pane_), kPaneStretch);
    parts_.area->setStretchFactor(0, kTableStretch);
    connect(parts_.session, &session::ViewSession::profileChanged, this, &ProfileController::onProfileChanged);
    connect(pane_, &ui::ProfilePane::valueActivated, this, &ProfileController::filterByValue);
    connect(pane_, &ui::ProfilePane::rangeActivated, this, &ProfileController::filterByBin);
    connect(pane_, &ui::ProfilePane::cancelRequested, this, &ProfileController::stop);
    // Closing from the pane itself hands the focus back to the table; close() called from
    // elsewhere leaves the focus alone.
    connect(pane_, &ui::ProfilePane::closed, this, [this] {
        close();
        if (QTableView* view = parts_.renderer->findChild<QTableView*>())
            view->setFocus(Qt::OtherFocusReason);
    });
    QAction* action = actions.registerAction(QLatin1String(kActionId), tr("Profile column"),
                                             QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
                                                 // From the header's menu this is the section that
                                                 // was clicked, which need not be the current cell's
                                                 // column. From the shortcut no section is set and
                                                 // the current column counts, or the first when there
                                                 // is no current cell.
                                                 const int column = headerSection_.value_or(
                                                     parts_.renderer->currentModelColumn());
                                                 open(column < 0 ? 0 : column);
                                             },
                                             false);
    action->setProperty(vantor::kMenuProperty, QLatin1String(vantor::kViewMenu));
    parts_.renderer->addHeaderAction(action);
    QHeaderView* header = parts_.renderer->horizontalHeader();
    // Context menu events may reach the header or its viewport, so both are watched; eventFilter()
    // maps the viewport's positions to the header.
    header->installEventFilter(this);
    header->viewport()->installEventFilter(this);
}

bool ProfileController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    QHeaderView* header = parts_.renderer->horizontalHeader();
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // With no actions there is no menu to show, and the event goes on to the header as usual.
    if (header->actions().isEmpty())
        return false;
    // The header's own menu, with the section it was opened on known to
    // the actions while it is open.
    const QPoint at = watched == header ? menuEvent->pos() : header->viewport()->mapTo(header, menuEvent->pos());
    const int section = header->logicalIndexAt(at);
    // A click beyond the last section gives -1; headerSection_ then stays empty and the action
    // falls back to the current column.
    if (section >= 0)
        headerSection_ = section;
    // exec() returns only once the menu has closed, so a chosen action runs while headerSection_
    // is still set. The reset after it keeps a later shortcut from profiling this section.
    QMenu::exec(header->actions(), menuEvent->globalPos(), nullptr, header);
    headerSection_.reset();
    return true;
}

QString ProfileController::columnName(int column) const
{
    return parts_.renderer->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void ProfileController::open(int column)
{
    session::ViewSession* session = parts_.session;
    // Profiles exist for paged views only, and the column is checked here because the automation
    // and the menu both pass plain indexes.
    if (!session->isPaged() || column < 0 || column >= session->columnCount())
        return;
    // The pane has to be visible before the profile is asked for, as onProfileChanged() drops
    // whatever comes while it is hidden. The width is fitted only on this first showing, so one
    // the user has dragged stays when another column is opened.
    if (pane_->isHidden()) {
        pane_->show();
        fitWidth();
    }
    session->profileColumn(column);
    // A profile kept or asked for before shows at once.
    if (const session::ProfileView* shown = session->profileShown())
        onProfileChanged(*shown);
}

void ProfileController::fitWidth()
{
    // The pane opens as wide as it likes to be, up to half the area; the
    // table gives up the room.
    QList<int> sizes = parts_.area->sizes();
    const int index = parts_.area->indexOf(pane_);
    int total = 0;
    for (const int size : sizes)
        total += size;
    // Index 0 is the table's place, and a total of 0 means the area has no width to share yet.
    if (index <= 0 || total <= 0)
        return;
    // In an area of 1000 with the table at 1000 and the pane at 0, a hint of 400 gives 600 and
    // 400; a hint of 700 is cut to 500. Only the table's size changes to make room, never below 0,
    // and other panes keep theirs.
    const int wanted = std::min(pane_->sizeHint().width(), total / kWidestShare);
    sizes[0] = std::max(0, sizes[0] - (wanted - sizes[index]));
    sizes[index] = wanted;
    parts_.area->setSizes(sizes);
}

void ProfileController::close()
{
    // The pane is hidden before the session is told, so a change it reports in answer is ignored
    // and cannot fill shown_ again.
    shown_.reset();
    pane_->clear();
    pane_->hide();
    parts_.session->closeProfile();
}

void ProfileController::reset()
{
    // Unlike close(), this leaves the session alone and clears only what is held and shown here.
    shown_.reset();
    pane_->clear();
    pane_->hide();
}

void ProfileController::stop()
{
    // The pane is not touched here: it changes when the session reports the new phase through
    // profileChanged.
    parts_.session->stopProfile();
}

void ProfileController::onProfileChanged(const session::ProfileView& view)
{
    if (pane_->isHidden())
        return;
    // Kept for the clicks that follow, which carry a value or a bin but not the column it belongs
    // to.
    shown_ = view;
    const QString column = columnName(view.column);
    // Used where the view has no profile yet; it lives to the end of the method, so the reference
    // below stays valid.
    const core::ColumnProfile empty;
    const core::ColumnProfile& profile = view.profile ? *view.profile : empty;
    switch (view.phase) {
    case Phase::WaitingForSearch:
        pane_->showWaiting(column);
        break;
    case Phase::Running:
        pane_->showRunning(column, view.overView, profile);
        break;
    // A stopped profile is shown like a complete one, with whatever was counted up to then.
    case Phase::Complete:
    case Phase::Stopped:
        pane_->showProfile(column, view.overView, profile);
        break;
    case Phase::Failed:
        pane_->showFailure(column, view.overView, view.error);
        break;
    }
}

void ProfileController::filterByValue(const QString& text)
{
    if (!shown_)
        return;
    // The leading "=" makes it the same condition that "Filter by Selection" builds from a cell's
    // text.
    parts_.filters->enter(shown_->column, QStringLiteral("=") + text);
}

QString ProfileController::binCondition(const core::HistogramBin& bin) const
{
    // shown_ and its profile must be set; filterByBin() checks both before it calls this.
    const core::ColumnProfile& profile = *shown_->profile;
    if (profile.kind == core::ProfileKind::Date) {
        // A bin of dates ends before the first day of the next: the
        // condition names its last day, which `..` takes.
        const QString from = QString::fromStdString(bin.fromText);
        // The first ten characters are the day, without any time after it. An end on the first of
        // March thus names the last day of February, and a text that is not a date is used
        // unchanged.
        const QDate next = QDate::fromString(QString::fromStdString(bin.toText).left(10), Qt::ISODate);
        const QString last = next.isValid() ? next.addDays(-1).toString(Qt::ISODate) : QString::fromStdString(bin.toText);
        return from + QStringLiteral("..") + last;
    }
    const auto& columns = parts_.session->columns();
    const size_t column = static_cast<size_t>(shown_->column);
    // The condition is read against its column, so a column written with decimal commas gets 2,5
    // and not 2.5.
    const bool comma = column < columns.size() && columns[column].decimalComma;
    const auto number = [comma](double value) {
        // Ten significant digits keep the field short: 1234567.891234 is written as 1234567.891.
        QString text = QString::number(value, 'g', kRangeDigits);
        return comma ? text.replace(QLatin1Char('.'), QLatin1Char(',')) : text;
    };
    // Both ends are in a condition's range; a bin holds its upper end only
    // when it is the last. The bin's neighbour's first values may show.
    return number(bin.from) + QStringLiteral("..") + number(bin.to);
}

void ProfileController::filterByBin(const core::HistogramBin& bin)
{
    if (!shown_ || !shown_->profile || shown_->profile->histogram.empty())
        return;
    parts_.filters->enter(shown_->column, binCondition(bin));
}

bool ProfileController::activateValue(int index)
{
    // The index counts from 0 in the order state() lists the values; false tells the caller that
    // nothing was filtered.
    if (!shown_ || !shown_->profile || index < 0 || static_cast<size_t>(index) >= shown_->profile->top.size())
        return false;
    filterByValue(QString::fromStdString(shown_->profile->top[static_cast<size_t>(index)].text));
    return true;
}

bool ProfileController::activateBin(int index)
{
    // Bins are counted from 0 as well, in the histogram's own order.
    if (!shown_ || !shown_->profile || index < 0 || static_cast<size_t>(index) >= shown_->profile->histogram.size())
        return false;
    filterByBin(shown_->profile->histogram[static_cast<size_t>(index)]);
    return true;
}

std::optional<vantor::ProfileState> ProfileController::state() const
{
    if (!shown_ || pane_->isHidden())
        return std::nullopt;
    vantor::ProfileState state;
    state.phase = phaseOf(shown_->phase);
    state.column = columnName(shown_->column);
    state.overView = shown_->overView;
    state.error = shown_->error;
    // While the profile waits for the search there may be no figures yet; the phase and the column
    // are reported all the same.
    if (shown_->profile)
        copyProfile(*shown_->profile, state);
    return state;
}

} // namespace bso::plugin
