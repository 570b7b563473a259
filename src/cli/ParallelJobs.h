// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Runs job(0) .. job(count - 1) on up to `jobs` threads at once, taking the
// indices in order, and returns when all that were started have ended. Once
// stopTaking() is true no further index is started.
void runInParallel(int count, int jobs, const std::function<void(int)> &job,
                   const std::function<bool()> &stopTaking = {});
