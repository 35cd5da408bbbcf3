// The viewer's side of contract/ViewerAutomation.h: each action does what
// the user's gesture does, on the viewer's own parts, and the state is read
// from the view session and the parts in one place.
#pragma once

#include "contract/ViewerAutomation.h"

class Brisolo;
class QTableView;

namespace bso::plugin {

class AutomationSurface : public vantor::ViewerAutomation {
public:
    explicit AutomationSurface(Brisolo& viewer);

    vantor::ViewerState state() const override;
    QString statusText() const override;
    QStringList tables() const override;
    QString currentTable() const override;
    QStringList columns() const override;
    QList<QStringList> rows() const override;
    QList<int64_t> rowNumbers() const override;

    bool openTable(const QString& name) override;
    bool showTableList() override;
    bool movePage(vantor::PageMove move) override;
    void sortByColumn(int column) override;
    void setSortByCodePoints(bool on) override;
    bool filterPage(const QString& text) override;
    bool search(const vantor::SearchRequest& request, QString& error) override;
    bool goToRow(int64_t row) override;
    bool selectCells(int firstRow, int firstColumn, int lastRow, int lastColumn) override;
    vantor::CopyStart copySelection(vantor::CopyFormat format) override;
    bool openCellDetail(int row, int column) override;
    bool profileColumn(int column) override;
    void stopProfile() override;
    bool filterByProfileValue(int index) override;
    bool filterByProfileBin(int index) override;
    bool setFilter(int column, const QString& condition) override;
    bool saveView(const vantor::SaveRequest& request, QString& error) override;
    void cancelSave() override;

private:
    // The table on screen, in view order; null before the first load.
    QTableView* table() const;
    std::optional<vantor::CurrentCell> currentCell() const;
    // The header's sort arrow: the order in force.
    std::optional<vantor::SortState> sortState() const;
    // Scopes the search bar's text to `column`.
    bool scopeSearch(int column, QString& error);

    Brisolo& viewer_;
};

} // namespace bso::plugin
