// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The main dialog's one worker thread. It is never left joinable when
// destroyed: whoever owns it lets the job end and joins.
class DialogWorker {
public:
    // check: how often finish() looks whether the job has returned.
    explicit DialogWorker(std::chrono::milliseconds check) : endCheck(check) {}
    ~DialogWorker();
    DialogWorker(const DialogWorker &) = delete;
    DialogWorker &operator=(const DialogWorker &) = delete;

    // Runs `job` on a new thread. False, with nothing started, when a thread
    // still exists or none can be created.
    bool start(std::function<void()> job);
    // The job has been started and has not yet returned.
    bool running() const;
    // A thread exists that has not been joined.
    bool exists() const;
    // Waits for the thread to end.
    void join();
    // Calls `whileWaiting` every endCheck until the job has returned, then
    // joins. For a job that may be waiting for the caller's thread.
    void finish(const std::function<void()> &whileWaiting);

private:
    const std::chrono::milliseconds endCheck;
    std::thread thread;
    std::atomic<bool> finished{true};
};
