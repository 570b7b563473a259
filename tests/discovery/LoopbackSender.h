// SPDX-License-Identifier: MIT
#pragma once

#include "support/FreePort.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// A UDP socket bound to one loopback address, sending to 127.0.0.1.
class LoopbackSender {
public:
    explicit LoopbackSender(const QString &sourceAddress);
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender &) = delete;
    LoopbackSender &operator=(const LoopbackSender &) = delete;

    bool isBound() const { return bound; }
    bool send(quint16 port, const QByteArray &payload) const;

private:
    int descriptor = -1;
    bool bound = false;
};

// True once some socket listens on this UDP port (read from /proc/net/udp).
bool waitUntilUdpPortBound(quint16 port, std::chrono::milliseconds limit);
