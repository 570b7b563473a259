// SPDX-License-Identifier: MIT
#include "JobMeter.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {
double threadCpuMs()
{
    timespec now{};
    // This clock counts the calling thread alone, so both readings have to be taken inside the
    // worker.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
} // namespace

JobFigures runOnWorker(const std::function<void()> &job)
{
    JobFigures figures;
    std::thread worker([&] {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        job();
        const auto end = std::chrono::steady_clock::now();
        figures.cpuMs = threadCpuMs() - cpuStart;
        figures.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    });
    // The worker writes into figures by reference; the join makes those writes complete before
    // they are returned. A job must not throw, since an exception leaving the thread function ends
    // the process.
    worker.join();
    return figures;
}
