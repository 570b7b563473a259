// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A bare TCP client that knows nothing of the device protocol, so that the
// simulator's bytes are checked independently of the program's own channel.
class RawClient {
public:
    RawClient() = default;
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // Returns 0, or the errno of the failed connect.
    int connectTo(const QString &ip, quint16 port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return 0;
        return errno;
    }

    bool send(const QByteArray &bytes)
    {
        return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }

    // One receive after waiting up to timeoutMs; empty on time-out. Sets
    // closedByPeer when the receive finds the end of the stream.
    QByteArray receiveOnce(int timeoutMs)
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            return {};
        char buffer[4096];
        const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0) {
            closedByPeer = true;
            return {};
        }
        ++receives;
        return QByteArray(buffer, received);
    }

    // Receives until count bytes have come, the peer closed, or timeoutMs passed.
    QByteArray receive(qsizetype count, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        QByteArray bytes;
        while (bytes.size() < count && !closedByPeer) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            bytes += receiveOnce(static_cast<int>(left.count()));
        }
        return bytes;
    }

    int fd = -1;
    bool closedByPeer = false;
    int receives = 0;
};
