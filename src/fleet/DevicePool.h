// SPDX-License-Identifier: MIT
#pragma once

#include "discovery/AnnouncementListener.h"
#include "fleet/FleetDevice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class MacAddressLookup;
struct FleetScanRequest;

// The devices a run knows of (every device heard, and the IP targets not
// heard), and what it learns about them; each is queried at most once.
//
// A MAC address names a module only when the module said so: in answer to
// "get mac" in its query or, for a module that wants a password before it
// answers anything, through the neighbour table read after a ping, when the
// table names that MAC address at that one address alone. The table as it
// stands is a hint that chooses whom to ask first, never proof.
class DevicePool {
public:
    DevicePool(const FleetScanRequest &request, const AnnouncementTable &announcements, const MacAddressLookup &macLookup);

    // The queries the run needs: those the command wants and the devices
    // that the table hints at for a MAC target; then, each only while a MAC
    // target is still unmatched, the devices heard on the updatable version,
    // then the rest of the devices heard.
    void queryAsNeeded();

    // The targets in the order named (a device named twice once, under the
    // first), or every device in the order heard.
    QList<FleetDevice> result() const;

private:
    bool wanted(const FleetDevice &device) const;
    bool hintedAt(const FleetDevice &device) const;
    bool someMacUnmatched() const;
    std::optional<qsizetype> indexOfAddress(const QString &ip) const;
    std::optional<qsizetype> indexOfMac(const QString &mac) const;
    std::optional<qsizetype> indexOfLockedMac(const QString &mac) const;
    template <typename Wanted> void queryWhere(const Wanted &isWanted);
    void query(FleetDevice &device) const;

    const FleetScanRequest &request;
    const MacAddressLookup &macLookup;
    QSet<QString> ipTargets;
    QStringList macTargets;
    QHash<QString, QString> hints;    // MAC target -> the address the table gave it when the run began
    QByteArray neighbourTable;        // as read after the latest queries
    QList<FleetDevice> devices;
    bool someQuerySkipped = false;
};
