/*
 * Fills a combo box with a database's tables and views and keeps entries_ in step with it, so that
 * an item's index in the box is also its index in entries_. show() rebuilds both, then sizes the
 * box to the new names. A choice by the user and one by pick() meet in onActivated, which emits
 * tableChosen; show() and showWith() move the current item without emitting it. The box's tooltip
 * starts without a row count, which updateTooltip adds once the caller has one.
 */
#include "plugin/TableList.h"

#include "ui/IconTemplates.h"
#include "ui/Icons.h"
#include "ui/TableListDelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QSignalBlocker>

namespace bso::plugin {

namespace {

using core::TableKind;

// The icons of the list, in the accent colour.
constexpr int kIconSide = 16;
const char* const kIconColor = "#0288D1";
// The widest name the closed box makes room for, in digits.
constexpr int kWidestChars = 36;

// The notes, summaries and kinds of a parse may be shorter than its list of tables, so a missing
// index gives the fallback rather than a read past the end.
template <typename T>
T valueAt(const std::vector<T>& values, size_t i, T fallback)
{
    return i < values.size() ? values[i] : fallback;
}

QString textAt(const std::vector<std::string>& values, size_t i)
{
    return i < values.size() ? QString::fromStdString(values[i]) : QString();
}

} // namespace

TableList::TableList(QWidget* parent)
    : QObject(parent)
    , combo_(new QComboBox(parent))
{
    combo_->setObjectName(QStringLiteral("tableList"));
    combo_->setItemDelegate(new ui::TableListDelegate(combo_));
    combo_->hide();
    // activated comes from the user's choice, not from setCurrentIndex, so moving the box in code
    // does not report a table.
    connect(combo_, &QComboBox::activated, this, &TableList::onActivated);
    updateGeometry();
}

void TableList::show(const core::TableParseResult& result)
{
    entries_.clear();
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    for (size_t i = 0; i < result.tables.size(); ++i) {
        const Entry entry{QString::fromStdString(result.tables[i]), textAt(result.tableNotes, i),
                          textAt(result.tableSummaries, i), valueAt(result.tableKinds, i, TableKind::Table)};
        entries_.push_back(entry);
        combo_->addItem(entry.name);
        const int item = combo_->count() - 1;
        combo_->setItemData(item, entry.kind == TableKind::View, ui::TableListDelegate::kIsViewRole);
        combo_->setItemData(item, tooltip(entry, std::nullopt), Qt::ToolTipRole);
    }
    combo_->setCurrentIndex(0);
    updateGeometry();
    updateTooltip(std::nullopt);
    combo_->show();
    combo_->setEnabled(true);
}

void TableList::hide() { combo_->hide(); }

void TableList::showWith(const QString& name)
{
    // indexOf gives -1 for a name that is not listed, and the current item then stays. When the
    // name is already current, the tooltip keeps the row count it may have.
    const int index = static_cast<int>(names().indexOf(name));
    if (!name.isEmpty() && index >= 0 && index != combo_->currentIndex()) {
        const QSignalBlocker blocker(combo_);
        combo_->setCurrentIndex(index);
        updateTooltip(std::nullopt);
    }
    combo_->show();
    combo_->setEnabled(true);
}

bool TableList::pick(const QString& name)
{
    const int index = combo_->findText(name, Qt::MatchExactly);
    if (index < 0)
        return false;
    // setCurrentIndex does not emit activated, so onActivated is called by hand. Picking the
    // current entry again therefore emits tableChosen again.
    combo_->setCurrentIndex(index);
    onActivated(index);
    return true;
}

bool TableList::open()
{
    if (!combo_->isVisible())
        return false;
    combo_->showPopup();
    return true;
}

QString TableList::first() const { return entries_.empty() ? QString() : entries_.front().name; }

QString TableList::current() const { return combo_->count() > 0 ? combo_->currentText() : QString(); }

QStringList TableList::names() const
{
    QStringList names;
    for (const Entry& entry : entries_)
        names << entry.name;
    return names;
}

QStringList TableList::views() const
{
    QStringList views;
    for (const Entry& entry : entries_) {
        if (entry.kind == TableKind::View)
            views << entry.name;
    }
    return views;
}

bool TableList::isView(const QString& name) const { return views().contains(name); }

void TableList::onActivated(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        return;
    // The row count of the newly chosen table is not known here, so the previous one's must leave
    // the tooltip.
    updateTooltip(std::nullopt);
    emit tableChosen(entries_[static_cast<size_t>(index)].name);
}

QString TableList::tooltip(const Entry& entry, const std::optional<int64_t>& rows) const
{
    // Each part fills its own template before it is joined, so a %1 inside a name or note is not
    // taken for a placeholder.
    QString tip = (entry.kind == TableKind::View ? QStringLiteral("View: %1") : QStringLiteral("Table: %1"))
                      .arg(entry.name);
    if (!entry.note.isEmpty())
        tip += QStringLiteral("\nNote: %1").arg(entry.note);
    if (rows)
        tip += QStringLiteral("\nRows: %L1").arg(*rows);
    if (!entry.summary.isEmpty())
        tip += QStringLiteral("\n") + entry.summary;
    return tip;
}

void TableList::updateTooltip(const std::optional<int64_t>& rows)
{
    const int i = combo_->currentIndex();
    if (i < 0 || static_cast<size_t>(i) >= entries_.size())
        return;
    combo_->setToolTip(tooltip(entries_[static_cast<size_t>(i)], rows));
}

void TableList::setRatio(double dpr)
{
    dpr_ = dpr;
    updateGeometry();
}

void TableList::updateGeometry()
{
    QFont font = combo_->font();
    // Sizes are pixels multiplied by dpr_: at 1.5 the font is qRound(19.5) = 20 and the height 42.
    font.setPixelSize(qRound(13 * dpr_));
    combo_->setFont(font);
    combo_->setFixedHeight(qRound(28 * dpr_));
    const QFontMetrics metrics(font);
    const int cap = metrics.horizontalAdvance(QString(kWidestChars, QLatin1Char('0')));
    const int iconSide = qRound(kIconSide * dpr_);
    const int padding = qRound(36 * dpr_) + iconSide;
    combo_->setIconSize(QSize(iconSide, iconSide));
    // Tables and views by their icons, light on the selection's accent; the
    // list marks views in words too.
    const QColor color(kIconColor), selected(Qt::white);
    const QIcon tableIcon = ui::createMultiStateIcon(ui::icons::kTable, color, selected, iconSide);
    const QIcon viewIcon = ui::createMultiStateIcon(ui::icons::kView, color, selected, iconSide);
    int widest = 0;
    for (int i = 0; i < combo_->count(); ++i) {
        const bool view = valueAt(entries_, static_cast<size_t>(i), Entry{}).kind == TableKind::View;
        combo_->setItemIcon(i, view ? viewIcon : tableIcon);
        widest = qMax(widest, metrics.horizontalAdvance(combo_->itemText(i)));
    }
    // The widest name sets the width up to the cap, and 80 scaled pixels are the least. At ratio 1
    // the padding is 36 + 16 = 52: with a cap of 250, a widest name of 100 gives 152, one of 400
    // gives 302, and an empty list gives 80.
    combo_->setFixedWidth(qMax(qRound(80 * dpr_), qMin(padding + widest, padding + cap)));
    // The open list shows each name whole, with a view's tag beside it.
    QAbstractItemView* list = combo_->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + padding);
}

} // namespace bso::plugin
