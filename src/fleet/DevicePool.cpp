// SPDX-License-Identifier: MIT
#include "fleet/DevicePool.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/MacAddress.h"
#include "discovery/MacAddressLookup.h"
#include "discovery/NeighbourTable.h"
#include "fleet/DeviceTarget.h"
#include "fleet/FleetScan.h"
#include "fleet/ParallelJobs.h"
#include "update/VersionGate.h"

#include <algorithm>

namespace {
using Clock = std::chrono::steady_clock;
}

// The pool keeps references to the request and the look-up, so both must outlive it. Devices heard
// come first in the list, then the IP targets not heard; result() relies on that order when there
// are no targets.
DevicePool::DevicePool(const FleetScanRequest &asked, const AnnouncementTable &announcements, const MacAddressLookup &lookup)
    : request(asked), macLookup(lookup)
{
    for (const QString &target : request.targets) {
        // MAC targets are later compared as plain text with normalised addresses, so they must
        // arrive in the spelling that normalisedMacAddress() gives.
        if (DeviceTarget::isMacAddress(target))
            macTargets.append(target);
        else
            ipTargets.insert(target);
    }
    for (const AnnouncedDevice &announced : announcements) {
        FleetDevice device;
        device.ipAddress = announced.ipAddress;
        device.announced = true;
        device.version = announced.version;
        devices.append(device);
    }
    for (const QString &target : request.targets) {
        // indexOfAddress() also sees the targets added by this loop, so an IP address named twice
        // gets one device.
        if (!DeviceTarget::isMacAddress(target) && !indexOfAddress(target)) {
            FleetDevice device;
            device.ipAddress = target;
            devices.append(device);
        }
    }
    if (macTargets.isEmpty())
        return;
    neighbourTable = macLookup.neighbourTable();
    // Only the first address is kept when the table lists several: a wrong hint costs one query
    // and cannot cause a match by itself.
    for (const QString &mac : std::as_const(macTargets)) {
        const QStringList addresses = neighbourAddressesOf(neighbourTable, mac);
        if (!addresses.isEmpty())
            hints.insert(mac, addresses.first());
    }
}

void DevicePool::queryAsNeeded()
{
    // Each pass is wider than the one before. queryWhere() leaves out devices already queried, so
    // the passes may overlap without asking a device twice.
    queryWhere([&](const FleetDevice &device) { return wanted(device) || (device.announced && hintedAt(device)); });
    if (someMacUnmatched())
        queryWhere([&](const FleetDevice &device) { return device.announced && isUpdatableVersion(device.version); });
    if (someMacUnmatched())
        queryWhere([&](const FleetDevice &device) { return device.announced; });
}

QList<FleetDevice> DevicePool::result() const
{
    if (request.targets.isEmpty())
        return devices;
    QList<FleetDevice> listed;
    QSet<QString> addresses;
    // A MAC target and an IP target may lead to the same device. The set of addresses listed so
    // far keeps it to one row, under whichever target was named first.
    for (const QString &target : request.targets) {
        const std::optional<qsizetype> index =
            DeviceTarget::isMacAddress(target) ? indexOfMac(target) : indexOfAddress(target);
        FleetDevice device;
        if (index) {
            device = devices.at(*index);
            if (addresses.contains(device.ipAddress))
                continue; // named twice: listed under the first target
            addresses.insert(device.ipAddress);
        } else {
            // Only a MAC target gets here, as the constructor gives each IP target a device. If
            // the deadline kept some device from being queried, that device might have been this
            // one, so the target counts as missed by the deadline and not simply as not found.
            device.deadlineMissed = someQuerySkipped;
        }
        device.target = target;
        listed.append(device);
    }
    return listed;
}

// The device is one the command is about and wants queried.
bool DevicePool::wanted(const FleetDevice &device) const
{
    // Without targets the command is about the whole list. MAC targets are not in ipTargets, so a
    // run that names only MAC addresses wants no device here and depends on the hints and the
    // wider passes.
    const bool named = request.targets.isEmpty() || ipTargets.contains(device.ipAddress);
    if (!named)
        return false;
    switch (request.scope) {
    case QueryScope::Every:
        return device.announced || request.queryUnheard;
    case QueryScope::UpdatableVersion:
        // A device not heard has announced no version, so it is not queried under this scope.
        return device.announced && isUpdatableVersion(device.version);
    case QueryScope::None:
        return false;
    }
    return false;
}

bool DevicePool::hintedAt(const FleetDevice &device) const
{
    for (auto hint = hints.cbegin(); hint != hints.cend(); ++hint) {
        // A hint stops counting once its MAC target has been matched, wherever the match was
        // found.
        if (hint.value() == device.ipAddress && !indexOfMac(hint.key()))
            return true;
    }
    return false;
}

bool DevicePool::someMacUnmatched() const
{
    return std::any_of(macTargets.cbegin(), macTargets.cend(), [&](const QString &mac) { return !indexOfMac(mac); });
}

std::optional<qsizetype> DevicePool::indexOfAddress(const QString &ip) const
{
    for (qsizetype index = 0; index < devices.size(); ++index) {
        if (devices.at(index).ipAddress == ip)
            return index;
    }
    return std::nullopt;
}

// The first device that confirmed the MAC address itself, else the one
// locked module that the table names alone.
std::optional<qsizetype> DevicePool::indexOfMac(const QString &mac) const
{
    // The whole list is searched for a confirmed address before the table is considered, so a
    // module's own answer outranks a locked module even when that one stands earlier in the list.
    for (qsizetype index = 0; index < devices.size(); ++index) {
        const FleetDevice &device = devices.at(index);
        if (device.macConfirmed() && device.macAddress == mac)
            return index;
    }
    return indexOfLockedMac(mac);
}

std::optional<qsizetype> DevicePool::indexOfLockedMac(const QString &mac) const
{
    // The password goes only where nothing else could be meant: the table,
    // read again after the pings of the queries, names the MAC address at
    // one address, and that address is a locked module whose look-up gave it.
    const QStringList addresses = neighbourAddressesOf(neighbourTable, mac);
    if (addresses.size() != 1)
        return std::nullopt;
    const std::optional<qsizetype> index = indexOfAddress(addresses.first());
    if (!index)
        return std::nullopt;
    const FleetDevice &device = devices.at(*index);
    // The login status is only known after a query, so a device not yet queried does not match,
    // however clearly the table points at it.
    if (device.query.login != ChannelStatus::PasswordRequired || device.macAddress != mac)
        return std::nullopt;
    return index;
}

template <typename Wanted> void DevicePool::queryWhere(const Wanted &isWanted)
{
    // The choice is complete before the first job starts, because isWanted reads the same devices
    // that the jobs change.
    QList<qsizetype> chosen;
    for (qsizetype index = 0; index < devices.size(); ++index) {
        if (!devices.at(index).queried && isWanted(devices.at(index)))
            chosen.append(index);
    }
    if (chosen.isEmpty())
        return;
    // The indexes in chosen are distinct, so each job writes to an element of its own. The list
    // must not be resized or copied while the jobs run, or the pointer would no longer lead to its
    // elements.
    FleetDevice *const shared = devices.data(); // detached once, before the threads share it
    runInParallel(
        static_cast<int>(chosen.size()), request.jobs, [&](int job) { query(shared[chosen.at(job)]); },
        [&] { return request.deadline.passed(); });
    // The queried flag tells which jobs were dropped once the deadline had passed. With devices 0,
    // 2 and 5 chosen and only 0 and 2 queried, 5 is marked as missed.
    for (const qsizetype index : std::as_const(chosen)) {
        if (!devices.at(index).queried) {
            devices[index].deadlineMissed = true;
            someQuerySkipped = true;
        }
    }
    // The look-ups of locked modules have pinged them, which may have changed the table.
    // indexOfLockedMac() needs the new state; without MAC targets nothing reads it.
    if (!macTargets.isEmpty())
        neighbourTable = macLookup.neighbourTable();
}

// Runs on several threads at once, so it opens a channel of its own and changes no device but the
// one it is given.
void DevicePool::query(FleetDevice &device) const
{
    const Clock::time_point start = Clock::now();
    CommandChannel channel;
    device.query = queryAnnouncedDevice(channel, {device.ipAddress, device.version}, macLookup);
    device.queried = true;
    // An address that cannot be normalised is stored as empty text, the same as no address.
    device.macAddress = normalisedMacAddress(device.query.macAddress).value_or(QString());
    device.spent += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}
