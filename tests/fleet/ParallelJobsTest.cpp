// SPDX-License-Identifier: MIT
#include "fleet/ParallelJobs.h"
#include "support/GTestNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace {

struct ThreadShortage {
    std::string name;
    int threadsGranted; // the system refuses every thread after these
};

class ParallelJobsShortOfThreads : public testing::TestWithParam<ThreadShortage> {};

// Fewer threads than asked, down to none: every job still runs exactly once,
// on the threads that were started, or on the caller when there are none.
TEST_P(ParallelJobsShortOfThreads, EveryJobRunsOnce)
{
    constexpr int count = 12;
    const int granted = GetParam().threadsGranted;
    int started = 0;
    const ThreadStarter scarce = [&](std::function<void()> body) {
        if (started == granted)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return std::thread(std::move(body));
    };
    std::vector<std::atomic<int>> runs(count);
    std::mutex guard;
    std::set<std::thread::id> runners;
    runInParallel(
        count, 4,
        [&](int index) {
            ++runs[static_cast<size_t>(index)];
            const std::lock_guard lock(guard);
            runners.insert(std::this_thread::get_id());
        },
        {}, scarce);

    for (int index = 0; index < count; ++index)
        EXPECT_EQ(runs[static_cast<size_t>(index)].load(), 1) << "job " << index;
    if (granted == 0)
        EXPECT_EQ(runners, std::set{std::this_thread::get_id()});
    else {
        EXPECT_LE(runners.size(), static_cast<size_t>(granted));
        EXPECT_FALSE(runners.contains(std::this_thread::get_id()));
    }
}

const ThreadShortage shortages[] = {{"None", 0}, {"One", 1}, {"Three", 3}};
INSTANTIATE_TEST_SUITE_P(Threads, ParallelJobsShortOfThreads, testing::ValuesIn(shortages), caseName<ThreadShortage>);

} // namespace
