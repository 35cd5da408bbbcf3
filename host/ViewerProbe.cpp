#include "host/ViewerProbe.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

QComboBox* ViewerProbe::tableCombo() const { return viewer_->findChild<QComboBox*>(); }

QTableView* ViewerProbe::tableView() const { return viewer_->findChild<QTableView*>(); }

QLineEdit* ViewerProbe::searchEdit() const
{
    QWidget* bar = viewer_->findChild<QWidget*>(QStringLiteral("topBar"));
    return bar ? bar->findChild<QLineEdit*>() : nullptr;
}

QWidget* ViewerProbe::pageBar() const { return viewer_->findChild<QWidget*>(QStringLiteral("pageBar")); }

QLabel* ViewerProbe::sortLabel() const
{
    QWidget* bar = viewer_->findChild<QWidget*>(QStringLiteral("btmBar"));
    if (!bar)
        return nullptr;
    const QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return labels.size() > 1 ? labels[1] : nullptr;
}

QPushButton* ViewerProbe::pageButton(int which) const
{
    QWidget* bar = pageBar();
    if (!bar)
        return nullptr;
    const QList<QPushButton*> buttons = bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    return which >= 0 && which < buttons.size() ? buttons[which] : nullptr;
}

QString ViewerProbe::statusText() const
{
    // The info label is the status bar's first label.
    QWidget* bar = viewer_->findChild<QWidget*>(QStringLiteral("btmBar"));
    if (!bar)
        return QString();
    const QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return labels.isEmpty() ? QString() : labels.first()->text();
}

QStringList ViewerProbe::tables() const
{
    QStringList names;
    if (QComboBox* combo = tableCombo()) {
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
    }
    return names;
}

QString ViewerProbe::currentTable() const
{
    QComboBox* combo = tableCombo();
    return combo && combo->count() > 0 ? combo->currentText() : QString();
}

QStringList ViewerProbe::columns() const
{
    QStringList names;
    QTableView* view = tableView();
    if (!view || !view->model())
        return names;
    const QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(); ++c)
        names << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return names;
}

QJsonArray ViewerProbe::rows() const
{
    QJsonArray out;
    QTableView* view = tableView();
    if (!view || !view->model())
        return out;
    QAbstractItemModel* model = view->model();
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    for (int r = 0; r < model->rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(model->data(model->index(r, c), Qt::ToolTipRole).toString());
        out.append(row);
    }
    return out;
}

QString ViewerProbe::pageLabelText() const
{
    QWidget* bar = pageBar();
    if (!bar || bar->isHidden())
        return QString();
    QLabel* label = bar->findChild<QLabel*>(QStringLiteral("pageLabel"));
    return label ? label->text() : QString();
}

std::optional<qint64> ViewerProbe::pageLabelNumber(int part) const
{
    // "3 / 12", or "3 / ..." while the total is unknown.
    const QString text = pageLabelText();
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const qint64 value = text.section(QLatin1Char('/'), part, part).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> ViewerProbe::page() const { return pageLabelNumber(0); }

std::optional<qint64> ViewerProbe::pages() const { return pageLabelNumber(1); }

bool ViewerProbe::sorting() const
{
    QLabel* label = sortLabel();
    return label && label->isVisibleTo(viewer_);
}

int ViewerProbe::columnIndex(const QString& nameOrIndex) const
{
    const QStringList names = columns();
    const int byName = names.indexOf(nameOrIndex);
    if (byName >= 0)
        return byName;
    bool ok = false;
    const int index = nameOrIndex.toInt(&ok);
    return ok && index >= 0 && index < names.size() ? index : -1;
}
