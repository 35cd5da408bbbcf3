// What the viewer shows of a column's profile: which column, over what,
// how far it has got, and the profile itself.
#pragma once

#include "core/ColumnProfile.h"
#include "core/Failure.h"

#include <QMetaType>
#include <QString>

#include <memory>

namespace bso::session {

struct ProfileView {
    enum class Phase {
        // A search is running: the view's profile starts when it ends.
        WaitingForSearch,
        // The pass runs; `profile` is what was counted so far.
        Running,
        Complete,
        // Stopped by the user: `profile` is what was counted, partial.
        Stopped,
        // `error` says why; `profile` is empty.
        Failed,
    };

    int column = -1;
    // Over the rows of a search in force, else over the whole file or table.
    bool overView = false;
    Phase phase = Phase::Running;
    std::shared_ptr<const core::ColumnProfile> profile;
    core::FailureKind failure = core::FailureKind::None;
    QString error;
};

} // namespace bso::session

Q_DECLARE_METATYPE(bso::session::ProfileView)
