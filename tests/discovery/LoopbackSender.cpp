// SPDX-License-Identifier: MIT
#include "LoopbackSender.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {
// Sends UDP datagrams from a chosen loopback address and detects when a port has been bound. A
// `LoopbackSender` binds its socket to the source address with port 0, so the kernel picks a free
// port, and `send` then targets 127.0.0.1. `waitUntilUdpPortBound` polls the kernel's socket table
// until the port appears or the limit passes.
sockaddr_in loopback(const char *address, quint16 port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

bool udpPortListed(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits, so 2000 is searched for as "07D0".
    const QByteArray wanted = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    // Starts at 1 to skip the heading line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // Field 1 is the local address and port; the colon ties the match to the whole port.
        if (fields.size() > 1 && fields.at(1).endsWith(':' + wanted))
            return true;
    }
    return false;
}
} // namespace

LoopbackSender::LoopbackSender(const QString &sourceAddress)
    : descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in local = loopback(sourceAddress.toLatin1().constData(), 0);
    bound = descriptor >= 0 && ::bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
}

LoopbackSender::~LoopbackSender()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool LoopbackSender::send(quint16 port, const QByteArray &payload) const
{
    const sockaddr_in target = loopback("127.0.0.1", port);
    return ::sendto(descriptor, payload.constData(), static_cast<size_t>(payload.size()), 0,
                    reinterpret_cast<const sockaddr *>(&target), sizeof target)
           == payload.size();
}

bool waitUntilUdpPortBound(quint16 port, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (udpPortListed(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
