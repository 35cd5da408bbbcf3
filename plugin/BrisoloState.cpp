// The viewer's state as plain values, for tools that drive it as a user
// would and must know when an action has been answered without reading the
// texts on screen.
#include "plugin/Brisolo.h"

#include <QMetaEnum>

namespace {

using bso::core::FailureKind;
using bso::session::ViewSession;

// The names are spelled out here rather than taken from the enumerators, so renaming an enumerator
// does not change what a tool reads.
QString failureName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::None:
        return QStringLiteral("none");
    case FailureKind::Cancelled:
        return QStringLiteral("cancelled");
    case FailureKind::OverBudget:
        return QStringLiteral("overBudget");
    case FailureKind::SourceChanged:
        return QStringLiteral("sourceChanged");
    case FailureKind::Io:
        return QStringLiteral("io");
    case FailureKind::InvalidInput:
        return QStringLiteral("invalidInput");
    }
    return QStringLiteral("none");
}

// An enumerator's name with a lower-case first letter: "Ready" is "ready".
template <typename Enum>
QString enumName(Enum value)
{
    // valueToKey gives null for a number that is no enumerator; the name is then empty, and the
    // check below keeps name[0] from being touched.
    QString name = QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value)));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

// An unset value becomes an invalid QVariant, which a tool can tell apart from a real count of 0.
QVariant optionalNumber(const std::optional<int64_t>& value)
{
    return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant();
}

} // namespace

// The session's state picks the source of the last five entries: anything but Idle means a paged
// view described by the pager, while Idle falls through to wholeLoad and wholeTotal. Both branches
// fill the same keys, so a caller finds view, state, page, pages and total either way.
QVariantMap Brisolo::viewState() const
{
    QVariantMap state;
    state.insert(QStringLiteral("lastFailure"), failureName(lastFailure));
    state.insert(QStringLiteral("failures"), failureCount);
    state.insert(QStringLiteral("sorting"), session->state() == ViewSession::State::Sorting);
    state.insert(QStringLiteral("counting"), enumName(session->counting()));
    state.insert(QStringLiteral("indexing"), enumName(session->indexing()));
    state.insert(QStringLiteral("search"), searchState());
    state.insert(QStringLiteral("detail"), detailState());
    QStringList views;
    for (int i = 0; i < tableNames.size(); ++i) {
        // value(i) gives a default kind if tableKinds is shorter than tableNames, where an index
        // would read past the end.
        if (tableKinds.value(i) == bso::core::TableKind::View)
            views << tableNames[i];
    }
    state.insert(QStringLiteral("views"), views);
    if (session->state() != ViewSession::State::Idle) {
        const bso::core::PagerState& pager = session->pager();
        state.insert(QStringLiteral("view"), QStringLiteral("paged"));
        state.insert(QStringLiteral("state"), enumName(session->state()));
        // The pager's page number alone does not say that a page is on screen, so it is reported
        // only once one has been shown.
        state.insert(QStringLiteral("page"), session->hasShownPage() ? QVariant(static_cast<qlonglong>(pager.page))
                                                                     : QVariant());
        state.insert(QStringLiteral("pages"), pager.total ? QVariant(static_cast<qlonglong>(pager.pages())) : QVariant());
        state.insert(QStringLiteral("total"), optionalNumber(pager.total));
        return state;
    }
    // Indexed by the number of the WholeLoad value, so the order and length of this array must
    // follow that enum.
    static const QString wholeStates[] = {QStringLiteral("idle"), QStringLiteral("opening"), QStringLiteral("ready"),
                                          QStringLiteral("failed")};
    const bool shown = wholeLoad == WholeLoad::Shown;
    // A whole load that is idle, opening or failed has the view "none"; the state entry tells
    // these apart. Once shown, it counts as page 1 of 1.
    state.insert(QStringLiteral("view"), shown ? QStringLiteral("whole") : QStringLiteral("none"));
    state.insert(QStringLiteral("state"), wholeStates[static_cast<int>(wholeLoad)]);
    state.insert(QStringLiteral("page"), shown ? QVariant(1) : QVariant());
    state.insert(QStringLiteral("pages"), shown ? QVariant(1) : QVariant());
    state.insert(QStringLiteral("total"), optionalNumber(wholeTotal));
    return state;
}
