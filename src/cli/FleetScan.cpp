// SPDX-License-Identifier: MIT
#include "cli/FleetScan.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/DeviceOwner.h"
#include "cli/DeviceTarget.h"
#include "cli/ParallelJobs.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/MacAddressLookup.h"
#include "discovery/NeighbourTable.h"
#include "update/VersionGate.h"

#include <QSet>

#include <algorithm>

// Finds the devices of a run and learns what the command needs to know of them. scanFleet()
// listens first, then hands the announcements to a DevicePool, which adds the IP targets not
// heard, matches MAC targets and runs the queries on parallel threads. The pool's device list is
// filled before the first query and keeps its length from then on, so indices into it stay valid.
// Its result() must come after queryAsNeeded(), since a query can supply the MAC address that a
// target is matched by.
QString FleetDevice::accessModeText() const
{
    if (query.login == ChannelStatus::PasswordRequired)
        return loadText(TextId::PassLocked);
    return query.entry ? query.entry->accessMode : QString();
}

// The mode is compared as a text in the user's language, so an ad-hoc device is caught only if its
// query entry carries the very text that loadText() gives here.
bool FleetDevice::updatable() const
{
    return heard && isUpdatableVersion(version) && accessModeText() != loadText(TextId::AdHoc);
}

namespace {

using Clock = std::chrono::steady_clock;

// The devices a run knows of (every device heard, and the IP targets not
// heard), and what it learns about them; each is queried at most once.
class DevicePool {
public:
    DevicePool(const FleetScanRequest &asked, const AnnouncementTable &heard, const MacAddressLookup &lookup)
        : request(asked), macLookup(lookup)
    {
        for (const QString &target : request.targets) {
            if (DeviceTarget::isMacAddress(target))
                macTargets.append(target);
            else
                ipTargets.insert(target);
        }
        for (const AnnouncedDevice &announced : heard) {
            FleetDevice device;
            device.ipAddress = announced.ipAddress;
            device.heard = true;
            device.version = announced.version;
            devices.append(device);
        }
        for (const QString &target : request.targets) {
            if (!DeviceTarget::isMacAddress(target) && !indexOfAddress(target)) {
                FleetDevice device;
                device.ipAddress = target;
                devices.append(device);
            }
        }
        if (!macTargets.isEmpty())
            learnFromNeighbourTable();
    }

    // The queries the run needs: first those the command wants and those
    // that may match a MAC target cheaply, then the rest only while a MAC
    // target is still unmatched.
    void queryAsNeeded()
    {
        // queryWhere() picks its devices before it starts any query, so in this pass "unmatched"
        // means unmatched by the neighbour table alone.
        queryWhere([&](const FleetDevice &device) {
            return wanted(device)
                   || (someMacUnmatched() && device.heard && device.macAddress.isEmpty()
                       && isUpdatableVersion(device.version));
        });
        // Asked afresh, as the first pass may have found the missing addresses. Devices already
        // queried are left out by queryWhere(), even those that gave no MAC address.
        if (someMacUnmatched())
            queryWhere([&](const FleetDevice &device) { return device.heard && device.macAddress.isEmpty(); });
    }

    QList<FleetDevice> result() const
    {
        QList<FleetDevice> listed;
        if (request.targets.isEmpty()) {
            for (const FleetDevice &device : devices)
                listed.append(device);
            return listed;
        }
        QSet<QString> addresses;
        for (const QString &target : request.targets) {
            const std::optional<qsizetype> index =
                DeviceTarget::isMacAddress(target) ? indexOfMac(target) : indexOfAddress(target);
            FleetDevice device;
            if (index) {
                device = devices.at(*index);
                // The IP address identifies the device, so a target naming it by IP and another
                // naming it by MAC make one entry. Unmatched targets have no IP address and are
                // not compared: each keeps its own entry.
                if (addresses.contains(device.ipAddress))
                    continue; // named twice: listed under the first target
                addresses.insert(device.ipAddress);
            } else {
                // Only a MAC target gets here, as the constructor gave every IP target a device.
                // If the deadline skipped a query, that query might have matched it, so the target
                // is marked as cut off and not simply as missing.
                device.deadlineMissed = someQuerySkipped;
            }
            device.target = target;
            listed.append(device);
        }
        return listed;
    }

private:
    // The device is one the command is about and wants queried.
    bool wanted(const FleetDevice &device) const
    {
        const bool named = request.targets.isEmpty() || ipTargets.contains(device.ipAddress)
                           || (!device.macAddress.isEmpty() && macTargets.contains(device.macAddress));
        if (!named)
            return false;
        switch (request.scope) {
        case QueryScope::Every:
            return device.heard || request.queryUnheard;
        case QueryScope::UpdatableVersion:
            return device.heard && isUpdatableVersion(device.version);
        case QueryScope::None:
            return false;
        }
        return false;
    }

    bool someMacUnmatched() const
    {
        return std::any_of(macTargets.cbegin(), macTargets.cend(),
                           [&](const QString &mac) { return !indexOfMac(mac); });
    }

    void learnFromNeighbourTable()
    {
        const QByteArray table = macLookup.neighbourTable();
        for (FleetDevice &device : devices) {
            // An address that cannot be normalised leaves the MAC unknown, which keeps the device
            // a candidate for the queries that look for a match.
            if (const std::optional<QString> address = neighbourMacAddress(table, device.ipAddress))
                device.macAddress = DeviceTarget::normalisedMacAddress(*address).value_or(QString());
        }
    }

    template <typename Wanted> void queryWhere(const Wanted &isWanted)
    {
        QList<qsizetype> chosen;
        for (qsizetype index = 0; index < devices.size(); ++index) {
            if (!devices.at(index).queried && isWanted(devices.at(index)))
                chosen.append(index);
        }
        // Each job writes only to its own element, as the chosen indices are distinct, so the
        // threads need no lock. Going through the list itself could detach it in the middle of the
        // run.
        FleetDevice *const shared = devices.data(); // detached once, before the threads share it
        runInParallel(
            static_cast<int>(chosen.size()), request.jobs,
            [&](int job) { query(shared[chosen.at(job)]); }, [&] { return request.deadline.passed(); });
        // query() sets the mark whatever the device answers, so a chosen device without it was
        // never started.
        for (const qsizetype index : std::as_const(chosen)) {
            if (!devices.at(index).queried) {
                devices[index].deadlineMissed = true;
                someQuerySkipped = true;
            }
        }
    }

    void query(FleetDevice &device) const
    {
        const Clock::time_point start = Clock::now();
        CommandChannel channel;
        DeviceOwner owner(device.ipAddress, {}, nullptr); // the scan never asks for a password
        device.query = queryAnnouncedDevice(channel, owner, {device.ipAddress, device.version}, macLookup);
        device.queried = true;
        // An address from the query replaces that of the neighbour table; an empty one leaves it
        // as it is.
        if (!device.query.macAddress.isEmpty())
            device.macAddress = DeviceTarget::normalisedMacAddress(device.query.macAddress).value_or(QString());
        device.spent += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    std::optional<qsizetype> indexOfAddress(const QString &ip) const
    {
        for (qsizetype index = 0; index < devices.size(); ++index) {
            if (devices.at(index).ipAddress == ip)
                return index;
        }
        return std::nullopt;
    }

    // A device with an unknown MAC holds an empty string and cannot match by accident, as a MAC
    // target is never empty.
    std::optional<qsizetype> indexOfMac(const QString &mac) const
    {
        for (qsizetype index = 0; index < devices.size(); ++index) {
            if (devices.at(index).macAddress == mac)
                return index;
        }
        return std::nullopt;
    }

    const FleetScanRequest &request;
    const MacAddressLookup &macLookup;
    QSet<QString> ipTargets;
    QStringList macTargets;
    QList<FleetDevice> devices;
    bool someQuerySkipped = false;
};

} // namespace

FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup)
{
    FleetScanResult result;
    AnnouncementTable heard;
    if (request.listen) {
        ListenLimits limits;
        limits.duration = request.deadline.within(request.listenTime);
        limits.maxDevices = request.maxDevices;
        // Announcements are matched here by IP address only. A single MAC target therefore turns
        // the early end off for the whole run, even if all the IP targets have been heard.
        if (!DeviceTarget::namesMacAddress(request.targets))
            limits.stopWhenHeard = request.targets;
        const ListenOutcome listened = listenForAnnouncementsWithin(limits);
        result.listenError = listened.setupError;
        // Returns with heard still unset, so a port that could not be opened does not look like a
        // network with no devices.
        if (listened.setupError != 0)
            return result;
        result.heard = static_cast<int>(listened.table.size());
        // Both conditions are needed. With a listenTime of 30 s and a duration shortened to 10 s,
        // hearing all targets after 3 s ends the listening before the deadline, and the queries
        // still go ahead.
        result.listeningCut = limits.duration < request.listenTime && request.deadline.passed();
        heard = listened.table;
    }
    DevicePool pool(request, heard, macLookup);
    if (!result.listeningCut)
        pool.queryAsNeeded();
    result.devices = pool.result();
    if (result.listeningCut) {
        // No device is started once the deadline has passed.
        for (FleetDevice &device : result.devices)
            device.deadlineMissed = true;
    }
    return result;
}
