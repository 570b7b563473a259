// SPDX-License-Identifier: MIT
#include "fleet/FleetScan.h"

#include "discovery/AnnouncementListener.h"
#include "fleet/DevicePool.h"
#include "fleet/DeviceTarget.h"

// Listens for announcements first, then lets a DevicePool query devices and build the list; a
// deadline that cuts the listening skips the queries, and the pool still lists its devices.
bool listeningEndsEarly(const QStringList &targets)
{
    return !targets.isEmpty() && !DeviceTarget::namesMacAddress(targets);
}

FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup)
{
    FleetScanResult result;
    AnnouncementTable announcements;
    if (request.listen) {
        ListenLimits limits;
        limits.duration = request.deadline.within(request.listenTime);
        limits.maxDevices = request.maxDevices;
        if (listeningEndsEarly(request.targets))
            limits.stopWhenHeard = request.targets;
        const ListenOutcome listened = listenForAnnouncementsWithin(limits);
        result.listenError = listened.setupError;
        // heardCount stays unset here, so a socket error is not mistaken for zero devices heard.
        if (listened.setupError != 0)
            return result;
        result.heardCount = static_cast<int>(listened.table.size());
        // A shortened limit alone is no cut: with 10 s asked and 4 s left, hearing every target
        // after 2 s ends the listening before the deadline, and the queries still run.
        result.listeningCut = limits.duration < request.listenTime && request.deadline.passed();
        announcements = listened.table;
    }
    DevicePool pool(request, announcements, macLookup);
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
