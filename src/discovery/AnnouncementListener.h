// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// One module heard on the announcement port.
struct AnnouncedDevice {
    QString ipAddress; // source address of its first datagram, dotted decimal
    QString version;   // as announced; empty when the datagram gave none

    friend bool operator==(const AnnouncedDevice &, const AnnouncedDevice &) = default;
};

// At most maxAnnouncedDevices, in the order first heard, no address twice.
using AnnouncementTable = QList<AnnouncedDevice>;

constexpr int maxAnnouncedDevices = 4;

// Listens on the announcement port (every local address) until four modules
// have been heard, timing().maxEmptyPolls polls in all found nothing, or the
// time those polls take (plus timing().listenMargin) has passed. Never fails
// towards the caller: a socket that cannot be set up gives an empty table.
// A datagram from an address that no module can have (isDeviceAddress) counts
// as an empty poll.
AnnouncementTable listenForAnnouncements();

// Bounds of the listener's parameterised form, for callers that want more than
// the dialog's four devices.
struct ListenLimits {
    int maxDevices = maxAnnouncedDevices;
    std::chrono::milliseconds duration{0}; // listening time in all
    QStringList stopWhenHeard;             // ends as soon as every one of these addresses was heard
};

struct ListenOutcome {
    AnnouncementTable table;
    int setupError = 0; // errno of a socket that could not be set up (EADDRINUSE: port taken); 0 otherwise
};

// Listens on the announcement port with the same parsing and repeat rule as
// listenForAnnouncements(), until limits.duration has passed, maxDevices
// addresses were heard, or every address of stopWhenHeard was heard. Waits for
// datagrams instead of pausing between polls, so the end follows at once.
ListenOutcome listenForAnnouncementsWithin(const ListenLimits &limits);
