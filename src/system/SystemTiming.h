// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The system library's waits, handed to what it makes. The programs use the
// defaults; tests shorten them.
struct SystemTiming {
    using ms = std::chrono::milliseconds;

    ms sleepLockWait{2000}; // longest wait for logind to hand out the sleep lock
};
