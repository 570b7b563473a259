// SPDX-License-Identifier: MIT
#include "SimSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace SimSockets {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Port and address must both be in network byte order: the port is converted here, while in_addr
// holds that order already.
sockaddr_in socketAddress(const in_addr &address, quint16 port)
{
    sockaddr_in socketAddr{};
    socketAddr.sin_family = AF_INET;
    socketAddr.sin_port = htons(port);
    socketAddr.sin_addr = address;
    return socketAddr;
}

} // namespace

// The address pointer may be null when just the check is wanted; on failure the target is not
// written.
bool parseLoopback(const QString &ip, in_addr *address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, ip.toLatin1().constData(), &parsed) != 1)
        return false;
    if ((ntohl(parsed.s_addr) >> 24) != 127)
        return false;
    if (address)
        *address = parsed;
    return true;
}

QString addressText(const in_addr &address, quint16 port)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text), QString::number(port));
}

int openListener(const in_addr &address, quint16 port, quint16 *boundPort, QString *error)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QStringLiteral("cannot create a TCP socket: %1").arg(systemError(errno));
        return -1;
    }
    const int on = 1;
    // Lets a new run bind the port while connections of an earlier one still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socketAddr = socketAddress(address, port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&socketAddr), sizeof socketAddr) != 0
        || listen(fd, 16) != 0) {
        // Saved first, because building the message and closing the socket can both change errno,
        // which the caller is to find as bind() or listen() left it.
        const int code = errno;
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(addressText(address, port), systemError(code));
        closeQuietly(fd);
        errno = code;
        return -1;
    }
    // With port 0 the system has chosen the port in bind(), and this call is how it is learned.
    socklen_t length = sizeof socketAddr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&socketAddr), &length);
    if (boundPort)
        *boundPort = ntohs(socketAddr.sin_port);
    return fd;
}

int openSender(const in_addr &address, QString *error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QStringLiteral("cannot create a UDP socket: %1").arg(systemError(errno));
        return -1;
    }
    // Binding to the module's own address makes its datagrams arrive with that address as their
    // source.
    sockaddr_in socketAddr = socketAddress(address, 0);
    if (bind(fd, reinterpret_cast<sockaddr *>(&socketAddr), sizeof socketAddr) != 0) {
        const int code = errno;
        *error = QStringLiteral("cannot bind a UDP socket to %1: %2")
                     .arg(addressText(address, 0), systemError(code));
        closeQuietly(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Setting the descriptor to -1 makes a second call do nothing, so a number that the system has
// reused meanwhile is not closed by mistake.
void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace SimSockets
