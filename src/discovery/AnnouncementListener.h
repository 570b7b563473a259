#pragma once

#include <QList>
#include <QString>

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
AnnouncementTable listenForAnnouncements();
