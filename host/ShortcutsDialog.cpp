/*
 * Shows actions and their keys in a read-only table with a Close button below it. The constructor
 * leaves the table empty; setActions fills it and may be called again to replace the rows. The
 * rows hold copies of the texts, so a key changed later shows only after another setActions call.
 */
#include "host/ShortcutsDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { ActionColumn = 0, KeysColumn = 1, ColumnCount = 2 };

// Several shortcuts of one action share a cell, such as "Ctrl+F, F3".
QString keysText(const QAction* action)
{
    QStringList keys;
    for (const QKeySequence& sequence : action->shortcuts())
        keys << sequence.toString(QKeySequence::NativeText);
    return keys.isEmpty() ? ShortcutsDialog::tr("(none)") : keys.join(QStringLiteral(", "));
}

} // namespace

ShortcutsDialog::ShortcutsDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shortcutsDialog"));
    setWindowTitle(tr("Keyboard shortcuts"));
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({tr("Action"), tr("Keys")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box reports it through rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(420, 360);
}

void ShortcutsDialog::setActions(const QList<QAction*>& actions)
{
    table_->setRowCount(0);
    for (const QAction* action : actions) {
        // Separators and other actions without text get no row, so row numbers can differ from
        // list positions.
        if (action->text().isEmpty())
            continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, ActionColumn, new QTableWidgetItem(action->text()));
        table_->setItem(row, KeysColumn, new QTableWidgetItem(keysText(action)));
    }
    table_->resizeColumnToContents(ActionColumn);
}
