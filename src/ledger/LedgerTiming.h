// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The ledger's waits, handed to a Ledger when it is made. The programs use
// the defaults; tests shorten them.
struct LedgerTiming {
    using ms = std::chrono::milliseconds;

    ms busyWait{10000};     // longest wait of one call, from the call, for another writer
    ms lockedOutWait{50};   // the same for each write after one that waited busyWait in vain,
                            // until a write goes through: a lock that outlasts a wait costs it once
    ms lockRetryPause{20};  // longest pause between two tries of the ledger file's lock
};
