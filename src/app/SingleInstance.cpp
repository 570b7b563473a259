// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request is a window title and a line end; anything longer is not ours.
constexpr qint64 MaxRequestBytes = 1024;

// Owned by this user and writable by nobody else, so that no other user can
// take the lock or plant a socket in it.
bool isPrivateDirectory(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isSafeSession(const QString &session)
{
    const auto wordCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
               || c == u'_';
    };
    return !session.isEmpty() && session.size() <= SingleInstance::MaxSessionLength
           && std::all_of(session.cbegin(), session.cend(), wordCharacter);
}

QString instanceKey(const QString &name, const QString &session)
{
    return isSafeSession(session) ? name + u'@' + session : name;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &directory, const QString &session,
                               QObject *parent)
    : QObject(parent), socketPath(directory + u'/' + instanceKey(name, session) + QStringLiteral(".sock")),
      lock(directory + u'/' + instanceKey(name, session) + QStringLiteral(".lock"))
{
    if (name.isEmpty() || directory.isEmpty())
        return;
    // Held for the program's whole life: only a dead owner makes it stale,
    // never its age.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        otherInstance = lock.error() == QLockFile::LockFailedError;
        return;
    }
    // The lock is ours, so a socket file left here belongs to an instance
    // that was killed.
    QLocalServer::removeServer(socketPath);
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
    server.listen(socketPath);
}

SingleInstance::~SingleInstance()
{
    // The server closes the connections still open when it goes, after the
    // list of them is gone; they must not report back here then.
    for (QLocalSocket *connection : std::as_const(pending))
        connection->disconnect(this);
}

void SingleInstance::acceptRequests()
{
    while (QLocalSocket *connection = server.nextPendingConnection()) {
        if (pending.size() >= MaxPendingRequests)
            dropConnection(pending.front());
        pending.append(connection);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { readRequest(connection); });
        connect(connection, &QLocalSocket::disconnected, this, [this, connection] {
            readRequest(connection); // a whole line may have come with the end
            dropConnection(connection);
        });
    }
}

void SingleInstance::readRequest(QLocalSocket *connection)
{
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > MaxRequestBytes)
            dropConnection(connection);
        return; // otherwise the rest of the line is still on its way
    }
    QByteArray line = connection->readLine();
    dropConnection(connection);
    line.chop(1);
    if (!line.isEmpty() && line.size() <= MaxRequestBytes)
        emit raiseRequested(QString::fromUtf8(line));
}

void SingleInstance::dropConnection(QLocalSocket *connection)
{
    if (!pending.removeOne(connection))
        return;
    connection->disconnect(this);
    connection->abort();
    connection->deleteLater(); // this may run inside one of its signals
}

bool SingleInstance::askToRaise(const QString &windowTitle) const
{
    if (!otherInstance)
        return false;
    // Connecting to a local socket completes or fails at once, and a short
    // request fits the socket's buffer, so nothing here waits.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    socket.write(windowTitle.toUtf8() + '\n');
    socket.flush();
    return socket.bytesToWrite() == 0;
}

QString SingleInstance::userRuntimeDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateDirectory(runtime))
        return QFile::decodeName(runtime);
    const QByteArray fallback = "/tmp/ondrel-" + QByteArray::number(::geteuid());
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateDirectory(fallback) ? QFile::decodeName(fallback) : QString();
}

QString SingleInstance::loginSession()
{
    return qEnvironmentVariable("XDG_SESSION_ID");
}
