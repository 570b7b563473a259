// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// Which process began an operation, and whether that very process still runs.
// A process id alone is not enough: ids are reused, and they start over after
// a reboot. The boot id and the process's start time (in clock ticks since
// boot, from /proc) tell the same process from a later one with its id.
class ProcessLiveness {
public:
    struct Identity {
        qint64 pid = 0;
        QString bootId;
        qint64 startTime = 0;
    };

    static const Identity &current();
    static bool isRunning(const Identity &process);
};
