#pragma once

#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A UDP port that is free on every local address right now (0 when none could be found).
inline quint16 freeUdpPort()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    quint16 port = 0;
    if (::bind(probe, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    ::close(probe);
    return port;
}
