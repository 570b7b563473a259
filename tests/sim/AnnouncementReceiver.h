// SPDX-License-Identifier: MIT
#pragma once

#include "support/BoundSocket.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

// A UDP socket on 127.0.0.1 with a port the system picks.
class AnnouncementReceiver : public BoundSocket {
public:
    AnnouncementReceiver() : BoundSocket(SOCK_DGRAM, "127.0.0.1") {}

    // One datagram and its source address, or nothing within timeoutMs.
    bool receive(QByteArray *payload, QString *source, int timeoutMs = 5000)
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            return false;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 0)
            return false;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *source = QString::fromLatin1(text);
        *payload = QByteArray(buffer, size);
        return true;
    }
};
