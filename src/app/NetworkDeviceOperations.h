// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"
#include "system/SystemTiming.h"
#include "update/FirmwareSettings.h"

#include <QHash>
#include <QString>

#include <future>
#include <memory>
#include <mutex>

class CommandChannel;
class DialogLedger;
struct OperationOutcome;

// The program's device work: real modules over the given command channel.
// With a ledger, the devices its scans list and its updates and LED checks
// are recorded there, with the MAC address each scan found. An update waits
// for logind's sleep lock at most systemWaits.sleepLockWait.
class NetworkDeviceOperations : public DeviceOperations {
public:
    NetworkDeviceOperations(CommandChannel &channel, FirmwareSettings settings, DialogLedger *ledger = nullptr,
                            SystemTiming systemWaits = {});

    void scanDevices(OperationOwner &owner) override;
    void runFirmwareUpdate(OperationOwner &owner) override;
    int toggleLed(OperationOwner &owner, const QString &deviceIp) override;
    SettingsReport settingsReport() const override;

private:
    // What the latest scan learnt of a device, for the ledger's records.
    struct Listed {
        QString macAddress;
        QString name;
        QString version;
    };
    Listed listed(const QString &ip) const;
    // Queues the record of an operation on the device at ip; operation
    // receives its id once it is on record, and the future is ready then.
    std::future<void> beginRecord(const QString &kind, const QString &ip,
                                  const std::shared_ptr<qint64> &operation) const;
    // Queues its end, unless it never came on record.
    void endRecord(const std::shared_ptr<qint64> &operation, const OperationOutcome &outcome) const;

    CommandChannel &channel;
    const FirmwareSettings settings;
    DialogLedger *const ledger;
    const SystemTiming systemWaits;
    mutable std::mutex listing;              // scans and updates on a worker, LED checks on the GUI thread
    QHash<QString, Listed> devicesListed;    // by IP address
    std::shared_ptr<qint64> blinking;        // the LED check under way: its operation, once on record
};
