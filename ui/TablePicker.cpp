/*
 * Builds a title, a filter field and a list in one column, and emits tableSelected with the text
 * of the entry the user clicks or activates. setTables refills the list, and typing in the field
 * hides entries that do not match without removing them. updateTheme stores the scale and restyles
 * everything; tableIcon reads that scale, so lists filled later get icons of the right size too.
 */
#include "ui/TablePicker.h"

#include "ui/IconTemplates.h"
#include "ui/Icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

namespace bso::ui {

namespace {

const QColor kAccent(0x02, 0x88, 0xD1);
constexpr int kIconSide = 20;

} // namespace

TablePicker::TablePicker(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
}

// The sizes here hold for a scale of 1 and stand until updateTheme replaces them. The filter field
// starts hidden because only setTables knows how many tables there are.
void TablePicker::setupUi()
{
    boxLayout = new QVBoxLayout(this);
    boxLayout->setContentsMargins(32, 28, 32, 28);
    boxLayout->setSpacing(14);

    titleLabel = new QLabel(tr("Tables"), this);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));

    filterEdit = new QLineEdit(this);
    filterEdit->setPlaceholderText(tr("Filter tables..."));
    filterEdit->setClearButtonEnabled(true);
    filterEdit->hide();

    list = new QListWidget(this);
    list->setSpacing(2);
    list->setIconSize(QSize(kIconSide, kIconSide));
    list->setCursor(Qt::PointingHandCursor);
    list->setFocusPolicy(Qt::StrongFocus);

    boxLayout->addWidget(titleLabel);
    boxLayout->addWidget(filterEdit);
    boxLayout->addWidget(list);

    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit tableSelected(item->text()); });
    // Activation brings in the keyboard, which itemClicked does not report.
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { emit tableSelected(item->text()); });
    connect(filterEdit, &QLineEdit::textChanged, this, &TablePicker::applyFilter);
}

// The side follows the scale: 20 at 1.5 gives an icon of 30.
QIcon TablePicker::tableIcon() const
{
    return createIcon(icons::kTable, kAccent, qRound(kIconSide * scale));
}

// Ignores case. An empty text is contained in every name, so clearing the field shows the whole
// list again.
void TablePicker::applyFilter(const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void TablePicker::setTables(const QList<QString>& tables)
{
    list->clear();
    // Clearing the field resets the filter for the new list. Without it the old text would stay in
    // the field while the new entries, which start visible, were not filtered by it.
    filterEdit->clear();
    // Ten tables leave the field hidden, eleven show it.
    filterEdit->setVisible(tables.size() > kFilterThreshold);
    const QIcon icon = tableIcon();
    for (const QString& name : tables)
        list->addItem(new QListWidgetItem(icon, name));
}

void TablePicker::clear()
{
    list->clear();
    filterEdit->clear();
}

// Can be called again at any time, as each size is worked out from its unscaled value and not from
// the last result. The scale has to be stored first, since px and tableIcon both read the member.
void TablePicker::updateTheme(bool isDark, double dpr)
{
    dark = isDark;
    scale = dpr;
    // Rounds to whole pixels for the style sheets: 15 at a scale of 1.25 is 18.75 and becomes 19.
    const auto px = [this](double v) { return QString::number(qRound(v * scale)); };
    const QString text = QColor(dark ? "#EEEEEE" : "#212121").name();
    const QString secondary = QColor(dark ? "#BDBDBD" : "#757575").name();
    const QString field = QColor(dark ? "#1E1E1E" : "#FFFFFF").name();
    const QString border = QColor(dark ? "#333333" : "#E0E0E0").name();
    const QString accent = kAccent.name();
    // The accent with an alpha out of 255, stronger on the dark theme: rgba(2, 136, 209, 56)
    // there, and 34 as the last number on the light one.
    const QString selected = QStringLiteral("rgba(%1, %2, %3, %4)")
                                 .arg(kAccent.red())
                                 .arg(kAccent.green())
                                 .arg(kAccent.blue())
                                 .arg(dark ? 56 : 34);

    boxLayout->setContentsMargins(qRound(32 * scale), qRound(28 * scale), qRound(32 * scale), qRound(28 * scale));
    boxLayout->setSpacing(qRound(14 * scale));
    titleLabel->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600; color: %2;").arg(px(15), text));

    const QIcon icon = tableIcon();
    const int side = qRound(kIconSide * scale);
    list->setIconSize(QSize(side, side));
    // Entries keep the icon they were made with, so those already listed need the new one set by
    // hand.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setIcon(icon);

    filterEdit->setFixedHeight(qRound(30 * scale));
    filterEdit->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: %3px; color: %4; "
                       "padding: %5px %6px; selection-background-color: %7; placeholder-text-color: %8; }"
                       "QLineEdit:focus { border-color: %7; }")
            .arg(field, border, px(6), text, px(4), px(9), accent, secondary));
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; font-size: %1px; color: "
                                       "%2; outline: none; }QListWidget::item { padding: %3px %4px; border-radius: "
                                       "%5px; }QListWidget::item:hover { background-color: rgba(128, 128, 128, 32); "
                                       "}QListWidget::item:selected { background-color: %6; color: %2; }")
                            .arg(px(14), text, px(7), px(9), px(5), selected));
    // Under the list's sheet the scroll bar falls back to a plain light
    // drawing that glares in the dark theme; a slim grey handle suits both.
    list->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: %2px; "
                       "min-height: %3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(px(8), px(4), px(24)));
}

} // namespace bso::ui
