// SPDX-License-Identifier: MIT
#include "support/FakeLogind.h"

#include <QDBusError>
#include <QMutexLocker>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.login1");
const QString objectPath = QStringLiteral("/org/freedesktop/login1");

// True once the pipe's write ends are all closed, within the bound.
bool writersGone(int readEnd, int boundMs)
{
    pollfd watch{readEnd, POLLIN, 0};
    // Poll reports POLLHUP unasked. A timeout gives 0 and an error -1, and both count as writers
    // still there.
    return ::poll(&watch, 1, boundMs) == 1 && (watch.revents & (POLLHUP | POLLIN)) != 0;
}

} // namespace

FakeLogindManager::~FakeLogindManager()
{
    for (const int fd : std::as_const(readEnds))
        if (fd >= 0)
            ::close(fd);
}

QList<InhibitCall> FakeLogindManager::calls() const
{
    const QMutexLocker lock(&mutex);
    return recorded;
}

int FakeLogindManager::readEnd(int index) const
{
    const QMutexLocker lock(&mutex);
    // The -1 stands both for a call left unanswered and for an index not reached yet. The manager
    // keeps ownership of the descriptor.
    return readEnds.value(index, -1);
}

void FakeLogindManager::setHung(bool value)
{
    const QMutexLocker lock(&mutex);
    hung = value;
}

QDBusUnixFileDescriptor FakeLogindManager::Inhibit(const QString &what, const QString &who, const QString &why,
                                                   const QString &mode)
{
    {
        const QMutexLocker lock(&mutex);
        if (hung) {
            // Both lists grow together, here and below, so one index names a call and its pipe.
            recorded.append({what, who, why, mode});
            readEnds.append(-1);
            setDelayedReply(true); // and no reply is ever sent
            return {};
        }
    }
    int ends[2];
    // Close-on-exec keeps child processes from inheriting an end and holding the lock open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    // The local write end must be closed, or the read end would not report the hangup while this
    // process holds it.
    const QDBusUnixFileDescriptor handedOut(ends[1]); // keeps a copy of its own
    ::close(ends[1]);
    const QMutexLocker lock(&mutex);
    recorded.append({what, who, why, mode});
    readEnds.append(ends[0]);
    return handedOut;
}

FakeLogind::FakeLogind() : manager(new FakeLogindManager)
{
    manager->moveToThread(&thread);
    thread.start();
}

FakeLogind::~FakeLogind()
{
    // Callers are cut off first, then the thread is stopped, so the manager is deleted when its
    // thread no longer runs; the daemon goes last.
    withdraw();
    if (connection)
        QDBusConnection::disconnectFromBus(connection->name());
    thread.quit();
    thread.wait();
    delete manager;
    daemon.terminate();
    daemon.waitForFinished(5000);
}

bool FakeLogind::start(QString *error)
{
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon does not start (package dbus-daemon): ") + daemon.errorString();
        return false;
    }
    // Waits for a whole line. The loop also ends when the daemon exits or stays quiet for 10
    // seconds; with nothing printed, the address is empty.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
    }
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    if (address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    connection = QDBusConnection::connectToBus(address, QStringLiteral("tamsel-fake-logind"));
    if (!connection->isConnected()) {
        *error = connection->lastError().message();
        return false;
    }
    return true;
}

bool FakeLogind::serve()
{
    // The object comes before the name, so a client that sees the name finds the object. Call only
    // after start has succeeded.
    return connection->registerObject(objectPath, manager, QDBusConnection::ExportAllSlots)
           && connection->registerService(serviceName);
}

void FakeLogind::hang()
{
    manager->setHung(true);
}

void FakeLogind::withdraw()
{
    manager->setHung(false);
    // Lets the destructor call this even when start failed or never ran.
    if (!connection || !connection->isConnected())
        return;
    connection->unregisterService(serviceName);
    connection->unregisterObject(objectPath);
}

bool FakeLogind::held(int index) const
{
    const int fd = manager->readEnd(index);
    return fd >= 0 && !writersGone(fd, 0);
}

bool FakeLogind::released(int index, std::chrono::milliseconds bound) const
{
    // False as well for an index without a pipe, so this is not simply the opposite of held.
    const int fd = manager->readEnd(index);
    return fd >= 0 && writersGone(fd, static_cast<int>(bound.count()));
}
