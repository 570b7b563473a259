// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// An IPv4 socket of the given type (SOCK_STREAM, SOCK_DGRAM) bound to one
// address on a port the system picks, closed with the object. port stays 0
// when the socket could not be made or bound.
class BoundSocket {
public:
    BoundSocket(int type, const char *ip) : fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        socklen_t length = sizeof address;
        if (fd >= 0 && ::inet_pton(AF_INET, ip, &address.sin_addr) == 1
            && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~BoundSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;

    const int fd;
    quint16 port = 0;
};
