// SPDX-License-Identifier: MIT
#include "ledger/LedgerFileLock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

LedgerFileLock::LedgerFileLock(const QString &lockPath, std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds longestPause, Make make)
{
    using namespace std::chrono;
    const int opened = make == Make::Always
        ? ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
        : ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
        if (make == Make::IfThere)
            return; // no lock file: nobody is setting the ledger up
        failure = QStringLiteral("cannot open %1: %2").arg(lockPath, qt_error_string(errno));
        return;
    }
    // flock cannot wait with a time-out: try, and pause briefly between tries
    // as SQLite's own busy handler does. The lock is held for milliseconds.
    milliseconds pause{1};
    while (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure = QStringLiteral("cannot lock %1: %2").arg(lockPath, qt_error_string(errno));
            ::close(opened);
            return;
        }
        if (steady_clock::now() + pause > deadline) {
            timedOut = true;
            failure = QStringLiteral("another program held %1 too long").arg(lockPath);
            ::close(opened);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, longestPause);
    }
    fd = opened;
}

LedgerFileLock::~LedgerFileLock()
{
    if (fd >= 0)
        ::close(fd);
}
