// Reads what a viewer shows the way a test or a headless run looks at the
// screen, and hands out the viewer's automation surface to drive it
// (contract/ViewerAutomation.h). The host knows the viewer only as a
// ViewerBase; the surface is reached through qobject_cast, so a viewer that
// offers none reads as an empty one. The probe also turns what it reads into
// the JSON values of the headless run's output.
#pragma once

#include "contract/ViewerAutomation.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ViewerProbe {
public:
    explicit ViewerProbe(QObject* viewer) : viewer_(viewer) {}

    // Null when there is no viewer, or it offers no automation.
    vantor::ViewerAutomation* automation() const;

    // The default state when there is no viewer.
    vantor::ViewerState state() const;
    QString statusText() const;
    QStringList tables() const;
    QString currentTable() const;
    QStringList columns() const;
    // Full cell texts of the rows in view order (after filter and sort).
    QJsonArray rows() const;
    // The row header's number of each row, in view order.
    QJsonArray rowNumbers() const;
    // The current cell: {"row": its row's number in the file, "column": its
    // column's name}; null without one.
    QJsonValue current() const;
    // Null in the file's own order, else the column's name and direction.
    QJsonValue sortJson() const;
    // The search in force; none when there is none.
    std::optional<vantor::SearchState> search() const;
    // The search in force: text, complete, stopped, matches, scanned and
    // firstPageMs; null when there is none.
    QJsonValue searchJson() const;
    // The filter row's conditions: column, condition, valid and error.
    QJsonArray filtersJson() const;
    // The cell detail on screen: null, or its state, kind, size, title, the
    // line under the title and the text shown.
    QJsonValue detailJson() const;
    // The column profile beside the table (ProfileJson.h); null without one.
    QJsonValue profileJson() const;
    // {path, format, rows, complete, error} of the save asked for; null
    // when none was.
    QJsonValue saveJson() const;

    // The page on screen and the page count; unknown while the total is.
    std::optional<qint64> page() const;
    std::optional<qint64> pages() const;
    std::optional<qint64> total() const;
    // A load, page move, sort or search is in flight.
    bool busy() const;
    bool sorting() const;
    // Column index by header name or by its decimal position.
    int columnIndex(const QString& nameOrIndex) const;

private:
    QPointer<QObject> viewer_;
};
