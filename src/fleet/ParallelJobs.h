// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <thread>

// Starts a thread that runs body; throws std::system_error when the system
// has no thread to give, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// Runs job(0) .. job(count - 1) on up to `jobs` threads at once, taking the
// indices in order, and returns when all that were started have ended. Once
// stopTaking() is true no further index is started. When fewer threads can be
// started than asked for, those that were share the jobs; when none can, the
// jobs run on the calling thread. startThread: std::thread when empty.
void runInParallel(int count, int jobs, const std::function<void(int)> &job,
                   const std::function<bool()> &stopTaking = {}, const ThreadStarter &startThread = {});
