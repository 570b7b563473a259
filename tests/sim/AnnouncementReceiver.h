// SPDX-License-Identifier: MIT
#pragma once

#include "support/BoundSocket.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

// A UDP socket on 127.0.0.1 with a port the system picks.
class AnnouncementReceiver : public BoundSocket {
public:
    using Arrival = std::chrono::system_clock::time_point;

    AnnouncementReceiver() : BoundSocket(SOCK_DGRAM, "127.0.0.1")
    {
        // Without this option the kernel attaches no SCM_TIMESTAMPNS message to a datagram, and
        // receive would have only its own clock reading to report.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }

    // One datagram and its source address, or nothing within timeoutMs.
    bool receive(QByteArray *payload, QString *source, int timeoutMs = 5000)
    {
        Arrival ignored;
        return receive(payload, source, &ignored, timeoutMs);
    }

    // The same with the time the kernel took the datagram in, which a busy
    // test thread does not shift.
    bool receive(QByteArray *payload, QString *source, Arrival *arrival, int timeoutMs)
    {
        // A time-out or a failed poll returns before any output is written, so the caller's values
        // stay as they were. With timeoutMs 0 this only asks whether a datagram is already queued.
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            return false;
        // A datagram longer than 2048 bytes is cut to that size; recvmsg drops the rest.
        char buffer[2048];
        iovec part{buffer, sizeof buffer};
        sockaddr_in from{};
        // CMSG_SPACE adds room for the header and padding, and the alignment lets the CMSG macros
        // read the bytes as a cmsghdr.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(fd, &message, 0);
        if (size < 0)
            return false;
        *arrival = std::chrono::system_clock::now();
        // The clock reading above stands only if no timestamp message is found here.
        for (cmsghdr *item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                // Copied out because CMSG_DATA need not be aligned for a timespec.
                memcpy(&stamp, CMSG_DATA(item), sizeof stamp);
                *arrival = Arrival(std::chrono::duration_cast<Arrival::duration>(
                    std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
            }
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *source = QString::fromLatin1(text);
        *payload = QByteArray(buffer, size);
        return true;
    }
};
