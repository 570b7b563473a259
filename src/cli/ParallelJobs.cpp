// SPDX-License-Identifier: MIT
#include "cli/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// The threads share one atomic counter, so no index runs twice. stopTaking is asked before an
// index is taken, so a taken one still runs.
void runInParallel(int count, int jobs, const std::function<void(int)> &job,
                   const std::function<bool()> &stopTaking)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (;;) {
            if (stopTaking && stopTaking())
                return;
            const int index = next.fetch_add(1);
            if (index >= count)
                return;
            job(index);
        }
    };
    std::vector<std::thread> workers;
    // With jobs 8 and count 3, 3 threads start; the inner max keeps clamp's upper bound at 1 when
    // count is 0.
    const int threads = std::clamp(jobs, 1, std::max(count, 1));
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
}
