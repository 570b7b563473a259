// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// The announcement port, bound on every local address, non-blocking; closed
// whatever way its owner ends.
class AnnouncementSocket {
public:
    struct Datagram {
        QByteArray payload;
        QString sourceAddress; // dotted decimal
    };

    AnnouncementSocket();
    ~AnnouncementSocket();
    AnnouncementSocket(const AnnouncementSocket &) = delete;
    AnnouncementSocket &operator=(const AnnouncementSocket &) = delete;

    // Binds timing().announcementPort. 0, or the errno of what failed
    // (EADDRINUSE: another program holds the port).
    int open();

    // One receive without waiting. Nothing waiting, an empty datagram, an
    // error, a datagram larger than the buffer or one from an address that
    // no module can have all count as nothing received.
    std::optional<Datagram> receive() const;
    // Waits until a datagram is there or the time is up.
    void waitForDatagram(std::chrono::steady_clock::duration left) const;

private:
    int descriptor = -1;
};
