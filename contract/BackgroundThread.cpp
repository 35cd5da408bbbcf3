/*
 * Stops and joins a thread on destruction.
 */
#include "contract/BackgroundThread.h"

BackgroundThread::BackgroundThread()
    : QThread(nullptr)
{
}

BackgroundThread::~BackgroundThread()
{
    quit();
    // Destroying a QThread still running aborts the program.
    wait();
}
