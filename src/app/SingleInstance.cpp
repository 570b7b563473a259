#include "app/SingleInstance.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A window title is short; anything longer is not a request of ours.
constexpr qsizetype MaxRequestBytes = 1024;

// Owned by this user and writable by nobody else, so that no other user can
// take the lock or plant a socket in it.
bool isPrivateDirectory(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool fillSocketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray encoded = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &directory, QObject *parent)
    : QObject(parent), socketPath(directory + u'/' + name + QStringLiteral(".sock"))
{
    if (name.isEmpty() || directory.isEmpty())
        return;
    const QByteArray lockPath = QFile::encodeName(directory + u'/' + name + QStringLiteral(".lock"));
    // Close-on-exec: a child process (ping) must not keep the lock alive.
    lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        otherInstance = (errno == EWOULDBLOCK);
        ::close(lockFd);
        lockFd = -1;
        return;
    }
    listenForRequests();
}

SingleInstance::~SingleInstance()
{
    for (auto &[connection, request] : pending) {
        request.notifier.reset();
        ::close(connection);
    }
    if (listenFd >= 0) {
        listenNotifier.reset();
        ::close(listenFd);
        ::unlink(QFile::encodeName(socketPath).constData());
    }
    if (lockFd >= 0)
        ::close(lockFd);
}

void SingleInstance::listenForRequests()
{
    sockaddr_un address;
    if (!fillSocketAddress(socketPath, address))
        return;
    // The lock is ours, so a socket file left here belongs to an instance that
    // was killed.
    ::unlink(address.sun_path);
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
        return;
    if (::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listenFd, 16) != 0) {
        ::close(listenFd);
        listenFd = -1;
        return;
    }
    listenNotifier = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
    connect(listenNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptRequest);
}

void SingleInstance::acceptRequest()
{
    const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0)
        return;
    if (pending.size() >= MaxPendingRequests) {
        const auto oldest = std::min_element(pending.begin(), pending.end(), [](const auto &a, const auto &b) {
            return a.second.serial < b.second.serial;
        });
        dropConnection(oldest->first);
    }
    PendingRequest &request = pending[connection];
    request.serial = ++connectionCount;
    request.notifier = std::make_unique<QSocketNotifier>(connection, QSocketNotifier::Read);
    connect(request.notifier.get(), &QSocketNotifier::activated, this,
            [this, connection] { readRequest(connection); });
}

void SingleInstance::readRequest(int connection)
{
    const auto found = pending.find(connection);
    if (found == pending.end())
        return;
    QByteArray &received = found->second.received;
    char chunk[256];
    const ssize_t count = ::recv(connection, chunk, sizeof chunk, 0);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (count > 0)
        received.append(chunk, count);

    const qsizetype lineEnd = received.indexOf('\n');
    const bool tooLong = (lineEnd < 0 ? received.size() : lineEnd) > MaxRequestBytes;
    if (lineEnd < 0 && count > 0 && !tooLong)
        return; // the rest of the line is still on its way
    // A whole line, or the end of the stream, ends the request.
    const bool valid = !tooLong && (lineEnd >= 0 || count == 0);
    const QString title =
        valid ? QString::fromUtf8(received.left(lineEnd < 0 ? received.size() : lineEnd)) : QString();
    dropConnection(connection);
    if (!title.isEmpty())
        emit raiseRequested(title);
}

void SingleInstance::dropConnection(int connection)
{
    const auto found = pending.find(connection);
    if (found == pending.end())
        return;
    // The notifier must let go of the descriptor before it is closed; it is
    // deleted later since this may run inside its own signal.
    QSocketNotifier *notifier = found->second.notifier.release();
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(connection);
    pending.erase(found);
}

bool SingleInstance::askToRaise(const QString &windowTitle) const
{
    sockaddr_un address;
    if (!otherInstance || !fillSocketAddress(socketPath, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QByteArray request = windowTitle.toUtf8() + '\n';
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                      && ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) == request.size();
    ::close(fd);
    return sent;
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
