// The thread every worker runs on. Destroying it quits its event loop and
// waits, without a time limit, until the thread has finished.
#pragma once

#include <QThread>

class BackgroundThread : public QThread {
    Q_OBJECT
public:
    BackgroundThread();
    ~BackgroundThread() override;
};
