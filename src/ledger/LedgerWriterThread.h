// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// The one thread that owns the ledger's database connection: a connection may
// only be used on the thread that made it. Callers on any thread hand it jobs
// and wait for each, or post them without waiting; jobs run one at a time, in
// the order they came. A job handed over from a job runs at once. Ending the
// object runs the jobs already handed over, then ends the thread.
class LedgerWriterThread {
public:
    LedgerWriterThread();
    ~LedgerWriterThread();
    LedgerWriterThread(const LedgerWriterThread &) = delete;
    LedgerWriterThread &operator=(const LedgerWriterThread &) = delete;

    // Runs job on the thread and gives back what it returned.
    template <typename Job> auto run(Job &&job) -> decltype(job())
    {
        if (std::this_thread::get_id() == thread.get_id())
            return job();
        std::packaged_task<decltype(job())()> task(std::forward<Job>(job));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    // Hands job over without waiting for it.
    void post(std::function<void()> job);

private:
    void serve();

    std::mutex mutex;
    std::condition_variable jobsWaiting;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};
