// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// How long one ledger call waits, counted from the call, for another program
// (or another call queued before it) to finish writing. The programs use the
// default; tests shorten it.
struct LedgerTiming {
    std::chrono::milliseconds busyTimeout{10000};
};
