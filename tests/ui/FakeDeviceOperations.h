// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"
#include "channel/OperationOwner.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

// Device work without devices: a scan lists scanRows, an update records what
// it read from its owner, an LED toggle returns scripted results. Extra
// behaviour on the worker thread can be plugged in per test.
class FakeDeviceOperations : public DeviceOperations {
public:
    struct LedCall {
        QString ip;
        qint64 atMs;
        QString passwordSeen;
    };
    struct UpdateRecord {
        QString ip;
        QString accessMode;
        AccessMode accessModeValue = AccessMode::Unknown;
        QString password;
        bool onWorkerThread = false;
    };

    // Set these while no worker runs.
    DeviceTable scanRows;
    std::function<void(OperationOwner &)> duringScan;
    std::function<void(OperationOwner &)> duringUpdate;
    QList<int> ledResults;     // results of consecutive toggles; 0 once used up
    bool ledAsksPassword = false; // a toggle with no password held asks for one
    SettingsReport settings;      // what settingsReport() returns

    std::atomic<int> scans{0};
    QList<LedCall> ledCalls; // GUI thread only

    FakeDeviceOperations() { clock.start(); }

    void scanDevices(OperationOwner &owner) override
    {
        ++scans;
        owner.setDevicePassword(QString());
        owner.clearSelectedDeviceName();
        owner.deleteAllDevices();
        if (duringScan)
            duringScan(owner);
        owner.fillDeviceList(scanRows);
    }

    void runFirmwareUpdate(OperationOwner &owner) override
    {
        UpdateRecord record{owner.updateDeviceIp(), owner.updateAccessMode(), owner.updateAccessModeValue(), QString(),
                            QThread::currentThread() != guiThread};
        if (duringUpdate)
            duringUpdate(owner);
        record.password = owner.devicePassword();
        const std::lock_guard lock(mutex);
        updateRecords.append(record);
    }

    int toggleLed(OperationOwner &owner, const QString &deviceIp) override
    {
        if (ledAsksPassword && owner.devicePassword().isEmpty())
            owner.runPasswordDialog();
        ledCalls.append({deviceIp, clock.elapsed(), owner.devicePassword()});
        const qsizetype index = ledCalls.size() - 1;
        return index < ledResults.size() ? ledResults.at(index) : 0;
    }

    SettingsReport settingsReport() const override { return settings; }

    QList<UpdateRecord> updates() const
    {
        const std::lock_guard lock(mutex);
        return updateRecords;
    }

private:
    QThread *const guiThread = QThread::currentThread();
    QElapsedTimer clock;
    mutable std::mutex mutex;
    QList<UpdateRecord> updateRecords;
};
