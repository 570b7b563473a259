// SPDX-License-Identifier: MIT
#include "fleet/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

// Hands out the indices 0 to count - 1 through one atomic counter, which the started threads or,
// failing them, the calling thread draw from until it runs past count or stopTaking() says so.
void runInParallel(int count, int jobs, const std::function<void(int)> &job,
                   const std::function<bool()> &stopTaking, const ThreadStarter &startThread)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (;;) {
            if (stopTaking && stopTaking())
                return;
            // Taken only after the stop check, so an index once claimed is always run.
            const int index = next.fetch_add(1);
            if (index >= count)
                return;
            job(index);
        }
    };
    const int threads = std::clamp(jobs, 1, std::max(count, 1));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads)); // no reallocation that could throw with a thread in hand
    for (int i = 0; i < threads; ++i) {
        try {
            workers.push_back(startThread ? startThread(work) : std::thread(work));
        } catch (const std::system_error &) {
            break; // the threads there are take all the jobs
        }
    }
    // Never more threads than jobs: count 3 with jobs 8 gives 3.
    if (workers.empty())
        work();
    for (std::thread &worker : workers)
        worker.join();
}
