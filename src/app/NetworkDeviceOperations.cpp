// SPDX-License-Identifier: MIT
#include "app/NetworkDeviceOperations.h"

#include "app/DialogLedger.h"
#include "channel/LedToggle.h"
#include "channel/MacAddress.h"
#include "channel/OperationOwner.h"
#include "channel/OutcomeWords.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/DeviceScan.h"
#include "fleet/RunPolicy.h"
#include "ledger/Ledger.h"
#include "ledger/OutcomeRecord.h"
#include "system/SleepInhibitor.h"
#include "update/FirmwareUpdate.h"
#include "update/InternetAccessCheck.h"

#include <optional>
#include <utility>

namespace {
OperationStart startOf(const QString &kind, const QString &ip, const QString &mac, const QString &name,
                       const QString &version)
{
    OperationStart start;
    start.kind = kind;
    start.started = QDateTime::currentDateTimeUtc();
    start.macAddress = mac;
    start.ipAddress = ip;
    start.name = name;
    start.versionBefore = version;
    return start;
}

// The dialog does not watch a module after its update.
OperationEnd endOf(const OperationOutcome &outcome)
{
    OperationEnd end = operationEnd(outcome);
    if (outcome.operation == Operation::Update)
        end.verification = OutcomeWords::of(Verification::NotChecked);
    return end;
}
} // namespace

NetworkDeviceOperations::NetworkDeviceOperations(CommandChannel &commandChannel, FirmwareSettings firmwareSettings,
                                                 DialogLedger *dialogLedger, SystemTiming waits)
    : channel(commandChannel), settings(std::move(firmwareSettings)), ledger(dialogLedger), systemWaits(waits)
{
}

void NetworkDeviceOperations::scanDevices(OperationOwner &owner)
{
    QHash<QString, Listed> found;
    QList<DeviceSighting> sightings;
    ::scanDevices(owner, channel, [&](const AnnouncedDevice &device, const DeviceQueryResult &result) {
        if (!result.entry)
            return;
        const QString mac = normalisedMacAddress(result.macAddress).value_or(QString());
        found.insert(device.ipAddress, {mac, result.entry->name, device.version});
        if (!mac.isEmpty())
            sightings.append({mac, result.entry->name, device.ipAddress, device.version,
                              OutcomeWords::of(result.accessMode), QDateTime::currentDateTimeUtc(),
                              result.macFromModule});
    });
    {
        const std::lock_guard lock(listing);
        devicesListed = found;
    }
    if (ledger && !sightings.isEmpty()) {
        // A module heard again may tell how an earlier update went.
        ledger->post([sightings](DialogLedger &dialog, Ledger &book) {
            dialog.checked(book.recordSightings(sightings, [](const DeviceSighting &sighting, const UpdateOnRecord &latest) {
                return RunPolicy::laterVerification(latest, sighting.version, QDateTime::currentDateTimeUtc());
            }));
        });
    }
}

void NetworkDeviceOperations::runFirmwareUpdate(OperationOwner &owner)
{
    // A suspend in the middle of a download could leave the module without
    // working firmware: hold the PC awake until the update has ended. An
    // update refused before it connects does not wait for logind first.
    std::optional<SleepInhibitor> awake;
    if (refusalWithoutConnection(owner, settings) == ReasonCode::None)
        awake.emplace(QStringLiteral("TAMSEL Firmup Utility"),
                      QStringLiteral("A firmware update of a TAMSEL device is running"), systemWaits.sleepLockWait);
    // On record before the module is touched; this worker may wait for that.
    const auto operation = std::make_shared<qint64>(0);
    if (ledger)
        beginRecord(QStringLiteral("update"), owner.updateDeviceIp(), operation).wait();
    const OperationOutcome outcome = ::runFirmwareUpdate(owner, channel, settings);
    if (ledger)
        endRecord(operation, outcome);
}

int NetworkDeviceOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    OperationOutcome outcome;
    const int status = ::toggleLed(channel, owner, deviceIp, &outcome);
    if (!ledger)
        return status;
    // The first toggle of a check begins its record, the second ends it; a
    // first that failed ends the check at once. Nothing here waits for the disk.
    std::shared_ptr<qint64> operation = std::exchange(blinking, nullptr);
    if (!operation) {
        operation = std::make_shared<qint64>(0);
        beginRecord(QStringLiteral("led"), deviceIp, operation);
        if (outcome.result == Result::Ok) {
            blinking = operation;
            return status;
        }
    }
    endRecord(operation, outcome);
    return status;
}

SettingsReport NetworkDeviceOperations::settingsReport() const
{
    return ::settingsReport(settings);
}

NetworkDeviceOperations::Listed NetworkDeviceOperations::listed(const QString &ip) const
{
    const std::lock_guard lock(listing);
    return devicesListed.value(ip);
}

std::future<void> NetworkDeviceOperations::beginRecord(const QString &kind, const QString &ip,
                                                       const std::shared_ptr<qint64> &operation) const
{
    const Listed device = listed(ip);
    return ledger->post([operation, start = startOf(kind, ip, device.macAddress, device.name, device.version)](
                            DialogLedger &dialog, Ledger &book) {
        const auto begun = book.beginOperation(start);
        if (dialog.checked(begun))
            *operation = begun.value();
    });
}

void NetworkDeviceOperations::endRecord(const std::shared_ptr<qint64> &operation, const OperationOutcome &outcome) const
{
    ledger->post([operation, end = endOf(outcome)](DialogLedger &dialog, Ledger &book) {
        if (*operation != 0)
            dialog.checked(book.completeOperation(*operation, end));
    });
}
