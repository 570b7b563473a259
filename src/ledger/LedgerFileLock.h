// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>

// An exclusive lock on <ledger>.lock, beside the ledger, between the processes
// that share it: held while one opens the ledger (two that set up a new file
// at once would meet SQLite's immediate "database is locked") and while one
// moves a damaged ledger aside (so that two never both move it). Waits for the
// lock until the deadline, with pauses between tries that grow up to
// longestPause; released when the object goes. A reader takes it only when
// the file exists (IfThere): it makes nothing.
class LedgerFileLock {
public:
    enum class Make { Always, IfThere };

    LedgerFileLock(const QString &lockPath, std::chrono::steady_clock::time_point deadline,
                   std::chrono::milliseconds longestPause, Make make = Make::Always);
    ~LedgerFileLock();
    LedgerFileLock(const LedgerFileLock &) = delete;
    LedgerFileLock &operator=(const LedgerFileLock &) = delete;

    bool held() const { return fd >= 0; }
    // Another process held the lock until the deadline.
    bool busy() const { return timedOut; }
    // Why the lock is not held; empty when it is.
    const QString &problem() const { return failure; }

private:
    int fd = -1;
    bool timedOut = false;
    QString failure;
};
