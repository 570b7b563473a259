// SPDX-License-Identifier: MIT
#include "system/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

#include <algorithm>
#include <climits>

SleepInhibitor::SleepInhibitor(const QString &who, const QString &why, std::chrono::milliseconds wait,
                               const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << who << why << QStringLiteral("block");
    // An error reply (no logind, access denied, no answer in time) leaves the
    // lock invalid. The bus's default time-out (25 s, asked for with -1) would
    // hold the work up with a hung logind.
    const auto timeout = std::clamp<std::chrono::milliseconds::rep>(wait.count(), 1, INT_MAX);
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(inhibit, QDBus::Block, static_cast<int>(timeout));
    if (reply.isValid())
        lock = reply.value();
}

bool SleepInhibitor::held() const
{
    return lock.isValid();
}

void SleepInhibitor::release()
{
    lock = QDBusUnixFileDescriptor(); // the last copy of the descriptor closes it
}
