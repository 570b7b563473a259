// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Wall time and the CPU time of the one thread that ran a job.
struct JobFigures {
    double wallMs = 0;
    double cpuMs = 0;

    double cpuPercent() const { return wallMs > 0 ? 100.0 * cpuMs / wallMs : 0; }
};

// Runs the job on a thread of its own, as the dialog runs its workers, and
// measures it from inside that thread, so that the simulated modules' thread
// in the same process is not counted.
JobFigures runOnWorker(const std::function<void()> &job);
