/*
 * Exercises the viewer's base class through a stub subclass, the background thread's destructor
 * and the lookup of the module's folder. The logging test swaps in Qt's process-wide message
 * handler, which collects into one shared list, so the list is cleared before the first signal and
 * the handler put back before any check can leave the test.
 */
#include "contract/BackgroundThread.h"
#include "contract/DllPath.h"
#include "contract/ViewerBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The overrides are empty stubs, so the layout that the tests see is the one the base class set
// up.
class TestViewer : public ViewerBase {
public:
    using ViewerBase::ViewerBase;
    QString name() const override { return "test"; }
    QSize getContentSize() const override { return {}; }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override {}
};

// A Qt message handler is a plain function and cannot carry state, hence the list at file level.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

TEST(ViewerBase, LayoutHasNoMarginsOrSpacing)
{
    TestViewer viewer;
    ASSERT_NE(viewer.layout(), nullptr);
    EXPECT_EQ(viewer.layout()->spacing(), 0);
    EXPECT_EQ(viewer.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST(ViewerBase, OnlyATableOnScreenIsLogged)
{
    TestViewer viewer;
    viewer.markLoadStart();
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(capture);
    emit viewer.sigCommand(0, 2);
    emit viewer.sigCommand(3, QVariant::fromValue(QString("facts")));
    emit viewer.sigCommand(11, QString("Text"));
    emit viewer.sigCommand(0);
    // Counted before the last signal, so a message from one of the four earlier ones cannot pass
    // for the single line expected from (0, 1).
    const qsizetype quiet = captured.size();
    emit viewer.sigCommand(0, 1);
    qInstallMessageHandler(previous);
    EXPECT_EQ(quiet, 0) << qPrintable(captured.join('\n'));
    ASSERT_EQ(captured.size(), 1);
    EXPECT_TRUE(captured[0].startsWith("[wnd] [timer] elapsed:")) << qPrintable(captured[0]);
    EXPECT_TRUE(captured[0].endsWith(" ms")) << qPrintable(captured[0]);
}

TEST(BackgroundThread, DestroyingAnUnstartedThreadReturns)
{
    auto* thread = new BackgroundThread;
    delete thread; // must not block
    SUCCEED();
}

TEST(BackgroundThread, DestructorWaitsForRunningWork)
{
    std::atomic<bool> finished{false};
    QSemaphore started;
    auto* thread = new BackgroundThread;
    EXPECT_EQ(thread->parent(), nullptr);
    QObject worker;
    worker.moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(&worker, [&] {
        started.release();
        QThread::msleep(50);
        finished = true;
    }, Qt::QueuedConnection);
    // Without this wait the thread could quit before it reached the queued call, and finished
    // would stay false.
    started.acquire();
    delete thread; // quits, then waits for the work in progress
    EXPECT_TRUE(finished.load());
}

TEST(DllPath, IsTheFolderOfTheModuleHoldingTheCode)
{
    // Linked statically into this test, the code lives in the test program.
    const QString folder = vantor::getDLLPath();
    EXPECT_EQ(folder, QDir(QCoreApplication::applicationDirPath()).absolutePath());
}

} // namespace
