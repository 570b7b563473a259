// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program with a message when the scenario it guards does not
// end within its limit: a hang shows as a named failure at once instead of as
// the test runner's time-out much later.
class Watchdog {
public:
    Watchdog(std::string scenario, std::chrono::seconds limit)
        : what(std::move(scenario)), guard([this, limit] { watch(limit); })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        wake.notify_one();
        guard.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, limit, [this] { return ended; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::abort();
        }
    }

    std::string what;
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread guard;
};
