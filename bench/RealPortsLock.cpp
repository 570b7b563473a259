// SPDX-License-Identifier: MIT
#include "RealPortsLock.h"

#include "BenchReport.h"

#include <QString>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Close-on-exec keeps the descriptor out of spawned programs; a child that inherited it would hold
// the lock on after this object closes its own.
RealPortsLock::RealPortsLock() : fd(::open("/tmp/tamsel-real-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd < 0)
        fail(QStringLiteral("cannot open /tmp/tamsel-real-ports.lock"));
    // Tried without blocking first, so that a message can explain the wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "cli bench: waiting for /tmp/tamsel-real-ports.lock\n");
        if (::flock(fd, LOCK_EX) != 0)
            fail(QStringLiteral("cannot lock /tmp/tamsel-real-ports.lock"));
    }
}

RealPortsLock::~RealPortsLock()
{
    ::close(fd);
}
