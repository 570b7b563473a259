// SPDX-License-Identifier: MIT
#include "ledger/LedgerWriterThread.h"

// Runs queued jobs on one thread: post() adds them under the mutex and serve() takes them out in
// order.
LedgerWriterThread::LedgerWriterThread() : thread([this] { serve(); }) {}

LedgerWriterThread::~LedgerWriterThread()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    jobsWaiting.notify_one();
    thread.join();
}

void LedgerWriterThread::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    jobsWaiting.notify_one();
}

void LedgerWriterThread::serve()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex);
            jobsWaiting.wait(lock, [this] { return stopping || !jobs.empty(); });
            // The wait ended with no job left, so stopping is set; jobs still queued at that point
            // are run first.
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Called with the mutex released, so that others can post meanwhile.
        job();
    }
}
