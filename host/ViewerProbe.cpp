#include "host/ViewerProbe.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QTableView>
#include <QTextDocumentFragment>

namespace {

const char* const kStateProperty = "viewState";

} // namespace

QComboBox* ViewerProbe::tableCombo() const { return viewer_->findChild<QComboBox*>(QStringLiteral("tableList")); }

QTableView* ViewerProbe::tableView() const { return viewer_->findChild<QTableView*>(); }

QLineEdit* ViewerProbe::searchEdit() const { return viewer_->findChild<QLineEdit*>(QStringLiteral("filterEdit")); }

QLabel* ViewerProbe::sortLabel() const { return viewer_->findChild<QLabel*>(QStringLiteral("statusSorting")); }

QPushButton* ViewerProbe::pageButton(int which) const
{
    static const char* const names[] = {"pageFirst", "pagePrev", "pageNext", "pageLast"};
    if (which < First || which > Last)
        return nullptr;
    return viewer_->findChild<QPushButton*>(QString::fromLatin1(names[which]));
}

QString ViewerProbe::statusText() const
{
    // A line with a link is rich text; what it says is the plain text.
    const auto plain = [](const QLabel* label) {
        return label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                   : label->text();
    };
    const QLabel* label = viewer_->findChild<QLabel*>(QStringLiteral("statusInfo"));
    if (!label)
        return QString();
    QString text = plain(label);
    // A note of how the file is read stands beside the line.
    const QLabel* notice = viewer_->findChild<QLabel*>(QStringLiteral("statusNotice"));
    if (notice && !notice->isHidden())
        text += QStringLiteral("  \u00b7  ") + plain(notice);
    return text;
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

QJsonArray ViewerProbe::rowNumbers() const
{
    QJsonArray out;
    QTableView* view = tableView();
    if (!view || !view->model())
        return out;
    const QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString().toDouble());
    return out;
}

QJsonValue ViewerProbe::current() const
{
    QTableView* view = tableView();
    if (!view || !view->model() || !view->selectionModel())
        return QJsonValue(QJsonValue::Null);
    const QModelIndex index = view->selectionModel()->currentIndex();
    if (!index.isValid())
        return QJsonValue(QJsonValue::Null);
    const QAbstractItemModel* model = view->model();
    QJsonObject cell;
    cell.insert(QStringLiteral("row"), model->headerData(index.row(), Qt::Vertical, Qt::DisplayRole).toString().toDouble());
    cell.insert(QStringLiteral("column"), model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    return cell;
}

QVariantMap ViewerProbe::search() const
{
    return state().value(QStringLiteral("search")).toMap();
}

QObject* ViewerProbe::viewerObject() const
{
    // The viewer is the widget that declares the state property; the host
    // has no type information of the plugin's classes to look for.
    if (viewer_->metaObject()->indexOfProperty(kStateProperty) >= 0)
        return viewer_;
    for (QWidget* child : viewer_->findChildren<QWidget*>()) {
        if (child->metaObject()->indexOfProperty(kStateProperty) >= 0)
            return child;
    }
    return nullptr;
}

QVariantMap ViewerProbe::state() const
{
    const QObject* viewer = viewerObject();
    return viewer ? viewer->property(kStateProperty).toMap() : QVariantMap();
}

std::optional<qint64> ViewerProbe::stateNumber(const char* key) const
{
    const QVariant value = state().value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

std::optional<qint64> ViewerProbe::page() const { return stateNumber("page"); }

std::optional<qint64> ViewerProbe::pages() const { return stateNumber("pages"); }

std::optional<qint64> ViewerProbe::total() const { return stateNumber("total"); }

bool ViewerProbe::busy() const
{
    const QString current = state().value(QStringLiteral("state")).toString();
    for (const char* inFlight : {"opening", "firstPage", "paging", "sorting", "filtering", "recovering"}) {
        if (current == QLatin1String(inFlight))
            return true;
    }
    return false;
}

bool ViewerProbe::sorting() const { return state().value(QStringLiteral("sorting")).toBool(); }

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
