// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// The lock that a program writing the ledger holds for as long as it runs: a
// file of its own in <ledger>.runs, locked with flock. Its operations name
// the file; a reader that can take the lock knows that the program is gone,
// whatever PID namespace, container or boot it ran in. Never a lock on the
// database file itself: SQLite's own fcntl locks live there.
class LedgerRunLock {
public:
    LedgerRunLock() = default;
    // Gives the lock up and removes its file.
    ~LedgerRunLock();
    LedgerRunLock(const LedgerRunLock &) = delete;
    LedgerRunLock &operator=(const LedgerRunLock &) = delete;

    // Makes the folder (0700) when missing and a lock file of a new name in it,
    // and holds its lock. Returns why it could not, empty on success.
    QString take(const QString &folder);
    bool held() const { return fd >= 0; }
    // The lock file's name in the folder; empty until taken.
    const QString &name() const { return fileName; }

    // Whether the program that took lock `name` in `folder` still holds it;
    // none when that cannot be told (the folder cannot be read).
    static std::optional<bool> isHeld(const QString &folder, const QString &name);
    // Removes the lock files in `folder` that nobody holds: those of programs
    // that were killed. Gives how many it removed.
    static int removeAbandoned(const QString &folder);

private:
    int fd = -1;
    QString path;
    QString fileName;
};
