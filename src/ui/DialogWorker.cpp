// SPDX-License-Identifier: MIT
#include "ui/DialogWorker.h"

#include <system_error>
#include <utility>

DialogWorker::~DialogWorker()
{
    join();
}

bool DialogWorker::start(std::function<void()> job)
{
    if (thread.joinable())
        return false;
    // Cleared before the thread starts: done afterwards, it could overwrite the true set by a job
    // that returns at once, and running() would stay true.
    finished = false;
    try {
        thread = std::thread([this, work = std::move(job)] {
            work();
            finished = true;
        });
    } catch (const std::system_error &) {
        finished = true;
        return false;
    }
    return true;
}

bool DialogWorker::running() const
{
    return thread.joinable() && !finished;
}

bool DialogWorker::exists() const
{
    return thread.joinable();
}

void DialogWorker::join()
{
    if (thread.joinable())
        thread.join();
}

void DialogWorker::finish(const std::function<void()> &whileWaiting)
{
    // The callback runs on the caller's thread, so it can release a job that is blocked on that
    // thread, where join() alone would deadlock.
    while (running()) {
        whileWaiting();
        std::this_thread::sleep_for(endCheck);
    }
    join();
}
