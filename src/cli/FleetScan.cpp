// SPDX-License-Identifier: MIT
#include "cli/FleetScan.h"

#include "channel/CommandChannel.h"
#include "cli/DeviceOwner.h"
#include "cli/ParallelJobs.h"
#include "discovery/AnnouncementListener.h"
#include "update/VersionGate.h"

bool FleetDevice::updatable() const
{
    return heard && isUpdatableVersion(version);
}

FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup)
{
    ListenLimits limits;
    limits.duration = request.listen;
    limits.maxDevices = request.maxDevices;
    limits.stopWhenHeard = request.addresses;
    const ListenOutcome listened = listenForAnnouncementsWithin(limits);

    FleetScanResult result;
    result.listenError = listened.setupError;
    if (listened.setupError != 0)
        return result;

    if (request.addresses.isEmpty()) {
        for (const AnnouncedDevice &announced : listened.table)
            result.devices.append({announced.ipAddress, true, announced.version, false, {}});
    } else {
        for (const QString &address : request.addresses) {
            FleetDevice device{address, false, {}, false, {}};
            for (const AnnouncedDevice &announced : listened.table) {
                if (announced.ipAddress == address) {
                    device.heard = true;
                    device.version = announced.version;
                }
            }
            result.devices.append(device);
        }
    }

    FleetDevice *const devices = result.devices.data(); // detached once, before the threads share it
    runInParallel(static_cast<int>(result.devices.size()), request.jobs, [&](int index) {
        FleetDevice &device = devices[index];
        if (!device.heard && !request.queryUnheard)
            return;
        CommandChannel channel;
        DeviceOwner owner(device.ipAddress, {}, nullptr); // the scan never asks for a password
        device.query = queryAnnouncedDevice(channel, owner, {device.ipAddress, device.version}, macLookup);
        device.queried = true;
    });
    return result;
}
