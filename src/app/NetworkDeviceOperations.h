// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"
#include "fleet/DeviceReport.h"
#include "system/SystemTiming.h"
#include "update/FirmwareSettings.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class CommandChannel;
class OperationLife;
class RunLedger;
enum class Operation;

// The program's device work: real modules over the given command channel.
// With a ledger, the devices its scans list and its updates and LED checks
// are recorded there, with the MAC address each scan found; nothing on the
// GUI thread waits for the disk. An update holds the PC awake (KeepAwake)
// and waits for logind's sleep lock at most systemWaits.sleepLockWait.
class NetworkDeviceOperations : public DeviceOperations {
public:
    NetworkDeviceOperations(CommandChannel &channel, FirmwareSettings settings, RunLedger *ledger = nullptr,
                            SystemTiming systemWaits = {});
    ~NetworkDeviceOperations() override;

    void scanDevices(OperationOwner &owner) override;
    void runFirmwareUpdate(OperationOwner &owner) override;
    int toggleLed(OperationOwner &owner, const QString &deviceIp) override;
    SettingsReport settingsReport() const override;

private:
    // What the latest scan learnt of the device at ip, for the ledger's
    // records: its MAC address, name and version when it was listed.
    DeviceReport listed(const QString &ip) const;
    // The ledger's recorder of an operation on the device at ip, attached to life.
    void record(OperationLife &life, Operation operation, const QString &ip, bool mayWait) const;

    CommandChannel &channel;
    const FirmwareSettings settings;
    RunLedger *const ledger;
    const SystemTiming systemWaits;
    mutable std::mutex listing;           // scans and updates on a worker, LED checks on the GUI thread
    QHash<QString, DeviceReport> devicesListed; // by IP address
    std::unique_ptr<OperationLife> blinking; // the LED check under way, between its two toggles
};
