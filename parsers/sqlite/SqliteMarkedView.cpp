// The virtual table over a MarkedView; see SqliteMarkedView.h.
#include "parsers/sqlite/SqliteMarkedView.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace bso::parsers {

namespace {

// The table's columns, in this order.
constexpr int kOrdColumn = 0;
constexpr int kRidColumn = 1;
constexpr int kNatColumn = 2;
constexpr const char* kSchema = "CREATE TABLE x(ord INTEGER, rid INTEGER, nat INTEGER)";

// idxNum's bits: which ends of ord the filter's arguments give, in this
// order.
constexpr int kHasFirst = 1;
constexpr int kHasLast = 2;
// Both ends are one argument's (ord = x).
constexpr int kOneArgument = 4;

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

struct ViewTable {
    sqlite3_vtab base {};
    std::shared_ptr<const MarkedView> view;
};

struct ViewCursor {
    sqlite3_vtab_cursor base {};
    const MarkedView* view = nullptr;
    // The mark the cursor is on: its place among the marks and its
    // position; position 0 once past the end.
    int64_t ord = 0;
    int64_t position = 0;
    int64_t lastOrd = kNoEnd;
};

ViewTable* tableOf(sqlite3_vtab* vtab) { return reinterpret_cast<ViewTable*>(vtab); }

ViewCursor* cursorOf(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<ViewCursor*>(cursor); }

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** made, char** error)
{
    // argv[2] is the table's name.
    const auto* views = static_cast<const MarkedViews*>(aux);
    std::shared_ptr<MarkedView> view = argc > 2 ? views->find(argv[2]) : nullptr;
    if (!view) {
        *error = sqlite3_mprintf("no marked view is named %s", argc > 2 ? argv[2] : "");
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, kSchema);
    if (rc != SQLITE_OK)
        return rc;
    auto* table = new (std::nothrow) ViewTable;
    if (!table)
        return SQLITE_NOMEM;
    table->view = std::move(view);
    *made = &table->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab)
{
    delete tableOf(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    int first = -1;
    int last = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.iColumn != kOrdColumn)
            continue;
        switch (constraint.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            first = last = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
            first = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            last = i;
            break;
        default:
            break;
        }
    }
    // The arguments keep the constraints' values; xFilter makes ends of
    // them (a > becomes the next ord). SQLite checks them again, which
    // costs nothing next to the walk.
    int argument = 0;
    info->idxNum = 0;
    if (first >= 0) {
        info->aConstraintUsage[first].argvIndex = ++argument;
        info->idxNum |= kHasFirst;
    }
    if (last >= 0)
        info->idxNum |= kHasLast;
    if (last >= 0 && last != first)
        info->aConstraintUsage[last].argvIndex = ++argument;
    else if (last >= 0)
        info->idxNum |= kOneArgument;
    // idxStr says how each end compares: 'g'/'e' for >/>=, 'l'/'e' for </<=.
    const char firstOp = first < 0 ? '-' : info->aConstraint[first].op == SQLITE_INDEX_CONSTRAINT_GT ? 'g' : 'e';
    const char lastOp = last < 0 ? '-' : info->aConstraint[last].op == SQLITE_INDEX_CONSTRAINT_LT ? 'l' : 'e';
    info->idxStr = sqlite3_mprintf("%c%c", firstOp, lastOp);
    info->needToFreeIdxStr = 1;
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kOrdColumn && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    const bool bounded = first >= 0 && last >= 0;
    info->estimatedCost = bounded ? 10 : 1e6;
    info->estimatedRows = bounded ? 1000 : 1000000;
    return SQLITE_OK;
}

int open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** made)
{
    auto* cursor = new (std::nothrow) ViewCursor;
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->view = tableOf(vtab)->view.get();
    *made = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor)
{
    delete cursorOf(cursor);
    return SQLITE_OK;
}

// The ord an argument gives as a first or last end, one further in when the
// end is not included; false when it leaves no row. Compared as SQLite
// compares: a real by its value, NULL with nothing, a text or BLOB above
// every number.
bool endOf(sqlite3_value* value, bool isFirst, bool exclusive, int64_t& end)
{
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_INTEGER:
        end = sqlite3_value_int64(value);
        if (!exclusive)
            return true;
        if (end == (isFirst ? kNoEnd : std::numeric_limits<int64_t>::min()))
            return false;
        end += isFirst ? 1 : -1;
        return true;
    case SQLITE_FLOAT: {
        const double bound = sqlite3_value_double(value);
        double inner = isFirst ? std::ceil(bound) : std::floor(bound);
        if (exclusive && inner == bound)
            inner += isFirst ? 1 : -1;
        // Ords lie in 1..2^62 or so: far inside what a double holds.
        end = static_cast<int64_t>(std::clamp(inner, -9e18, 9e18));
        return true;
    }
    case SQLITE_NULL:
        return false;
    default:
        end = kNoEnd;
        return !isFirst;
    }
}

int filter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int, sqlite3_value** argv)
{
    ViewCursor& cursor = *cursorOf(base);
    int64_t first = 1;
    int64_t last = kNoEnd;
    bool empty = false;
    if (idxNum & kHasFirst)
        empty = !endOf(argv[0], true, idxStr[0] == 'g', first);
    if ((idxNum & kHasLast) && !empty) {
        // An equality gives both ends from its one argument.
        sqlite3_value* value = argv[(idxNum & kHasFirst) && !(idxNum & kOneArgument) ? 1 : 0];
        empty = !endOf(value, false, idxStr[1] == 'l', last);
    }
    cursor.lastOrd = last;
    cursor.ord = empty || first > last ? 0 : std::max<int64_t>(first, 1);
    cursor.position = cursor.ord > 0 ? cursor.view->marks.nthMarked(cursor.ord) : 0;
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base)
{
    ViewCursor& cursor = *cursorOf(base);
    if (cursor.ord >= cursor.lastOrd) {
        cursor.position = 0;
        return SQLITE_OK;
    }
    ++cursor.ord;
    cursor.position = cursor.view->marks.nextMarked(cursor.position + 1);
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* base) { return cursorOf(base)->position == 0 ? 1 : 0; }

int column(sqlite3_vtab_cursor* base, sqlite3_context* context, int index)
{
    const ViewCursor& cursor = *cursorOf(base);
    switch (index) {
    case kOrdColumn:
        sqlite3_result_int64(context, cursor.ord);
        break;
    case kRidColumn:
        sqlite3_result_int64(context, cursor.position + cursor.view->rowidBase);
        break;
    case kNatColumn:
        sqlite3_result_int64(context, cursor.position);
        break;
    default:
        sqlite3_result_null(context);
        break;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id)
{
    *id = cursorOf(base)->ord;
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module module {};
    module.iVersion = 1;
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open;
    module.xClose = close;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    return module;
}

const sqlite3_module kModule = makeModule();

} // namespace

std::shared_ptr<MarkedView> MarkedViews::add(const std::string& table, int64_t rowidBase)
{
    auto view = std::make_shared<MarkedView>();
    view->rowidBase = rowidBase;
    views_[table] = view;
    return view;
}

std::shared_ptr<MarkedView> MarkedViews::find(const std::string& table) const
{
    const auto found = views_.find(table);
    return found == views_.end() ? nullptr : found->second;
}

void MarkedViews::remove(const std::string& table) { views_.erase(table); }

int registerMarkedViewModule(sqlite3* db, const MarkedViews* views)
{
    return sqlite3_create_module_v2(db, kMarkedViewModuleName, &kModule, const_cast<MarkedViews*>(views), nullptr);
}

} // namespace bso::parsers
