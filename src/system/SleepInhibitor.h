// SPDX-License-Identifier: MIT
#pragma once

#include "system/SystemTiming.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <chrono>

// Keeps the PC from suspending while it lives: a systemd-logind inhibitor lock
// on "sleep" in mode "block", taken when constructed and released (its file
// descriptor closed) when destroyed. Without a bus, without logind, when
// logind refuses or gives no answer within the wait, it holds nothing and says
// nothing: the work goes on as it would without it.
class SleepInhibitor {
public:
    SleepInhibitor(const QString &who, const QString &why,
                   std::chrono::milliseconds wait = SystemTiming().sleepLockWait,
                   const QDBusConnection &bus = QDBusConnection::systemBus());
    ~SleepInhibitor() = default;
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    bool held() const;
    void release();

private:
    QDBusUnixFileDescriptor lock;
};
