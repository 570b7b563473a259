// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementListener.h"

#include "channel/ProtocolTiming.h"
#include "discovery/AnnouncementSocket.h"
#include "discovery/AnnouncementVersion.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {
// Collects modules from their announcements into a table that keeps the first datagram of each
// address and drops repeats. Both listeners open a socket of their own, take datagrams through
// receive() without blocking, and get the version from announcementVersion. They differ in how
// they spend idle time: one pauses and counts empty polls, the other waits on the socket until its
// deadline.
bool isKnown(const AnnouncementTable &table, const QString &ipAddress)
{
    return std::any_of(table.cbegin(), table.cend(),
                       [&](const AnnouncedDevice &device) { return device.ipAddress == ipAddress; });
}

// True for an empty list too, so the caller checks stopWhenHeard for emptiness first.
bool allHeard(const AnnouncementTable &table, const QStringList &addresses)
{
    return std::all_of(addresses.cbegin(), addresses.cend(),
                       [&](const QString &address) { return isKnown(table, address); });
}

} // namespace

AnnouncementTable listenForAnnouncements()
{
    const ProtocolTiming wait = timing();
    AnnouncementTable table;

    AnnouncementSocket socket;
    if (socket.open() != 0)
        return table;

    // Repeats from known addresses cost no pause, so a sender that never stops
    // would otherwise keep the scan here forever.
    const auto deadline = std::chrono::steady_clock::now() + wait.emptyPollPause * wait.maxEmptyPolls
                          + wait.listenMargin;
    int emptyPolls = 0;
    while (table.size() < maxAnnouncedDevices && emptyPolls < wait.maxEmptyPolls
           && std::chrono::steady_clock::now() < deadline) {
        const std::optional<AnnouncementSocket::Datagram> datagram = socket.receive();
        if (!datagram) {
            // A datagram does not reset the count: the limit is on empty polls in the whole scan,
            // not in a row.
            ++emptyPolls;
            pause(wait.emptyPollPause);
            continue;
        }
        if (isKnown(table, datagram->sourceAddress))
            continue;
        table.append({datagram->sourceAddress, announcementVersion(datagram->payload)});
    }
    return table;
}

// With the default duration of 0 the socket is opened, but nothing is read.
ListenOutcome listenForAnnouncementsWithin(const ListenLimits &limits)
{
    ListenOutcome outcome;
    AnnouncementSocket socket;
    outcome.setupError = socket.open();
    if (outcome.setupError != 0)
        return outcome;

    AnnouncementTable &table = outcome.table;
    const auto deadline = std::chrono::steady_clock::now() + limits.duration;
    while (table.size() < limits.maxDevices
           && (limits.stopWhenHeard.isEmpty() || !allHeard(table, limits.stopWhenHeard))) {
        // Worked out afresh each round, so a steady stream of repeats cannot outlast the deadline.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        const std::optional<AnnouncementSocket::Datagram> datagram = socket.receive();
        if (!datagram) {
            // The wait may end early, on a signal or a datagram that receive() then refuses; the
            // loop simply tries again with the time left.
            socket.waitForDatagram(left);
            continue;
        }
        if (!isKnown(table, datagram->sourceAddress))
            table.append({datagram->sourceAddress, announcementVersion(datagram->payload)});
    }
    return outcome;
}
