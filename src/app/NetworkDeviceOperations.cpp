// SPDX-License-Identifier: MIT
#include "app/NetworkDeviceOperations.h"

#include "channel/LedToggle.h"
#include "channel/MacAddress.h"
#include "channel/OperationLife.h"
#include "channel/OperationOwner.h"
#include "channel/OutcomeWords.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/DeviceScan.h"
#include "fleet/KeepAwake.h"
#include "fleet/OperationRecorder.h"
#include "fleet/RunLedger.h"
#include "system/SleepInhibitor.h"
#include "update/FirmwareUpdate.h"

#include <utility>

NetworkDeviceOperations::NetworkDeviceOperations(CommandChannel &commandChannel, FirmwareSettings firmwareSettings,
                                                 RunLedger *runLedger, SystemTiming waits)
    : channel(commandChannel), settings(std::move(firmwareSettings)), ledger(runLedger), systemWaits(waits)
{
}

NetworkDeviceOperations::~NetworkDeviceOperations() = default;

void NetworkDeviceOperations::scanDevices(OperationOwner &owner)
{
    QHash<QString, DeviceReport> found;
    QList<DeviceSighting> sightings;
    ::scanDevices(owner, channel, [&](const AnnouncedDevice &device, const DeviceQueryResult &result) {
        if (!result.entry)
            return;
        const QString mac = normalisedMacAddress(result.macAddress).value_or(QString());
        DeviceReport &seen = found[device.ipAddress];
        seen.ipAddress = device.ipAddress;
        seen.macAddress = mac;
        seen.name = result.entry->name;
        seen.version = device.version;
        if (!mac.isEmpty())
            sightings.append({mac, result.entry->name, device.ipAddress, device.version,
                              OutcomeWords::of(result.accessMode), QDateTime::currentDateTimeUtc(),
                              result.macFromModule});
    });
    {
        const std::lock_guard lock(listing);
        devicesListed = found;
    }
    // A module heard again may tell how an earlier update went. The scan's
    // end does not wait for the disk.
    if (ledger && !sightings.isEmpty())
        ledger->post([run = ledger, sightings] { run->recordSightings(sightings); });
}

void NetworkDeviceOperations::runFirmwareUpdate(OperationOwner &owner)
{
    // A suspend in the middle of a download could leave the module without
    // working firmware.
    KeepAwake awake([this] {
        return std::make_shared<SleepInhibitor>(QStringLiteral("TAMSEL Firmup Utility"),
                                                QStringLiteral("A firmware update of a TAMSEL device is running"),
                                                systemWaits.sleepLockWait);
    });
    OperationLife life;
    // On record before the module is touched; this worker may wait for that.
    record(life, Operation::Update, owner.updateDeviceIp(), true);
    life.attach(awake.trackerFor(Operation::Update, false));
    life.begun();
    const OperationOutcome outcome = ::runFirmwareUpdate(owner, channel, settings, life);
    life.ended(outcome);
}

int NetworkDeviceOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    // The first toggle of a check begins its life, the second ends it; a
    // first that failed ends the check at once. On the GUI thread: nothing
    // here waits for the disk.
    std::unique_ptr<OperationLife> life = std::exchange(blinking, nullptr);
    const bool first = !life;
    if (first) {
        life = std::make_unique<OperationLife>();
        record(*life, Operation::LedCheck, deviceIp, false);
        life->begun();
    }
    OperationOutcome outcome;
    const int status = ::toggleLed(channel, owner, deviceIp, &outcome, *life);
    if (first && outcome.result == Result::Ok) {
        blinking = std::move(life);
        return status;
    }
    life->ended(outcome);
    return status;
}

SettingsReport NetworkDeviceOperations::settingsReport() const
{
    return ::settingsReport(settings);
}

DeviceReport NetworkDeviceOperations::listed(const QString &ip) const
{
    const std::lock_guard lock(listing);
    if (const auto known = devicesListed.constFind(ip); known != devicesListed.cend())
        return *known;
    DeviceReport unlisted;
    unlisted.ipAddress = ip;
    return unlisted;
}

void NetworkDeviceOperations::record(OperationLife &life, Operation operation, const QString &ip, bool mayWait) const
{
    if (!ledger)
        return;
    // The dialog records when it can and goes on when it cannot; it does not
    // watch a module after its update.
    life.attach(std::make_unique<OperationRecorder>(
        *ledger, ledger->startOf(operation, false, listed(ip)),
        mayWait ? OperationRecorder::Mode::StartOnly : OperationRecorder::Mode::Background, false));
}
