// Saving the view through the source worker: in steps between page reads
// while a delimited file is still indexed, ending complete with every row;
// and a cancel, a sort or a search meanwhile ends it unsaved, with nothing
// left in the folder.
#include "TestFiles.h"
#include "WorkerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bso::workers::test {
namespace {

// Runs saves on a worker in its own thread and judges them by the reports that come back and by
// what is on disk afterwards. A test calls start first, because the saves name view 1, which is
// opened there. postSave then queues a save, optionally with a call that interrupts it, and ended
// tells from the latest report whether the save is over.
class SourceWorkerSaveTest : public WorkerFixture {
protected:
    void start(const QString& path)
    {
        worker = new SourceWorker(viewGen, opGen, nullptr);
        mirror = std::make_unique<SourceSignals>(worker);
        opened = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::openCompleted);
        pages = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::pageReady);
        saves = std::make_unique<QSignalSpy>(mirror.get(), &SourceSignals::saveProgress);
        host(worker).start();
        SourceOpenDescriptor desc;
        desc.path = path;
        invokeOpenDescriptor(worker, 1, 1, desc);
        WAIT_UNTIL(opened->count() == 1);
        ASSERT_TRUE(opened->at(0).at(2).toBool()) << opened->at(0).at(3).toString().toStdString();
    }

    // Queues a save of the view to `target` under save number `id`, then
    // `after` (if any) right behind it.
    void postSave(uint64_t id, const QString& target, std::function<void(SourceWorker*, uint64_t)> after = {})
    {
        exporting::ExportRequest request;
        request.target = target.toStdString();
        SourceWorker* w = worker;
        QMetaObject::invokeMethod(
            w,
            [w, id, request, after] {
                // Both calls run within one event on the worker's thread, so a step the save
                // queues for itself cannot run before `after` does. Posting them as two events
                // would let the save get ahead.
                w->saveView(1, id, request);
                // Calling an empty std::function throws, and the default argument is empty.
                if (after)
                    after(w, id);
            },
            Qt::QueuedConnection);
    }

    // A save is over once its last report is complete (argument 4) or carries a failure (argument
    // 5). A report with neither is progress only.
    bool ended() const
    {
        if (saves->isEmpty())
            return false;
        const QList<QVariant>& last = saves->last();
        return last.at(4).toBool() || last.at(5).value<core::FailureKind>() != core::FailureKind::None;
    }

    SourceWorker* worker = nullptr;
    std::unique_ptr<SourceSignals> mirror;
    std::unique_ptr<QSignalSpy> opened;
    std::unique_ptr<QSignalSpy> pages;
    std::unique_ptr<QSignalSpy> saves;
};

// The names in the target's folder that belong to it: itself and its part
// files.
QStringList namesOf(const QString& target)
{
    const QFileInfo info(target);
    // For saved.csv the patterns are "saved.csv" and ".saved.csv.*". The Hidden filter is needed
    // because names with a leading dot count as hidden on Unix.
    return QDir(info.path()).entryList({info.fileName(), "." + info.fileName() + ".*"}, QDir::Files | QDir::Hidden);
}

TEST_F(SourceWorkerSaveTest, AViewIsSavedInStepsWhileItsFileIsIndexedAndPagesAreServed)
{
    start(bigCsvPath());
    const QString target = freshPath("saved.csv");
    postSave(1, target);
    invokeFirst(worker, 1, 1, 30);
    WAIT_UNTIL(ended());
    const QList<QVariant>& last = saves->last();
    ASSERT_TRUE(last.at(4).toBool()) << last.at(6).toString().toStdString();
    EXPECT_EQ(last.at(2).toLongLong(), kBigCsvRows);
    EXPECT_EQ(last.at(3).toLongLong(), kBigCsvRows);
    // There is no wait for the page here: the read was queued behind the save, and its answer must
    // already have arrived when the save's last report did.
    ASSERT_EQ(pages->count(), 1);
    EXPECT_TRUE(pageAt(*pages, 0)->ok);

    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_EQ(lines.size(), kBigCsvRows + 2) << "a header, the rows and the last line's end";
    EXPECT_TRUE(lines[1].startsWith("0,item 0,0,"));
    EXPECT_TRUE(lines[kBigCsvRows].startsWith("49999,item 49999,"));
    EXPECT_EQ(namesOf(target), QStringList {"saved.csv"});
}

TEST_F(SourceWorkerSaveTest, ACancelASortOrASearchEndsTheSaveUnsaved)
{
    start(bigCsvPath());
    const struct {
        const char* name;
        std::function<void(SourceWorker*, uint64_t)> after;
        const char* says;
    } cases[] = {
        {"a cancel", [](SourceWorker* w, uint64_t id) { w->cancelSave(1, id); }, "cancelled"},
        {"a sort", [](SourceWorker* w, uint64_t) { w->sort(1, 1, 1, true, core::TextOrder::Natural); }, "view changed"},
        {"a search", [](SourceWorker* w, uint64_t) { w->search(1, 1, core::MatchRules {"item 7"}); }, "view changed"},
    };
    uint64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, ended() would see the previous case's final report and return true before
        // the new save had reported.
        saves->clear();
        const QString target = freshPath(QStringLiteral("unsaved.csv"));
        ++id;
        postSave(id, target, c.after);
        WAIT_UNTIL(ended());
        const QList<QVariant>& last = saves->last();
        EXPECT_FALSE(last.at(4).toBool());
        // All three interruptions give the same failure kind, so only the message tells a cancel
        // from a changed view.
        EXPECT_EQ(last.at(5).value<core::FailureKind>(), core::FailureKind::Cancelled);
        EXPECT_TRUE(last.at(6).toString().contains(c.says)) << last.at(6).toString().toStdString();
        EXPECT_TRUE(namesOf(target).isEmpty()) << namesOf(target).join(',').toStdString();
    }
}

} // namespace
} // namespace bso::workers::test
