// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

// Keeps the PC from suspending while it lives: a systemd-logind inhibitor lock
// on "sleep" in mode "block", taken when constructed and released (its file
// descriptor closed) when destroyed. Without a bus, without logind, or when
// logind refuses, it holds nothing and says nothing: the work goes on as it
// would without it.
class SleepInhibitor {
public:
    SleepInhibitor(const QString &who, const QString &why,
                   const QDBusConnection &bus = QDBusConnection::systemBus());
    ~SleepInhibitor() = default;
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    bool held() const;
    void release();

private:
    QDBusUnixFileDescriptor lock;
};
