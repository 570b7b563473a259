// SPDX-License-Identifier: MIT
#include "system/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

SleepInhibitor::SleepInhibitor(const QString &who, const QString &why, const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << who << why << QStringLiteral("block");
    // An error reply (no logind, access denied) leaves the lock invalid.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(inhibit);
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
