// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/UpdateOwner.h"
#include "fleet/RunDeadline.h"

#include <QString>

#include <atomic>
#include <functional>

class PasswordSource;

// What may end an update before the module takes a change.
struct UpdateLimits {
    const std::atomic<bool> *stop = nullptr; // the user asked to stop
    RunDeadline deadline;
    bool dryRun = false;                     // stop before the first change, always
};

// The fleet's side of the operations on one device: the run's password
// instead of the password dialog, its stop request, deadline and dry run at
// the update's stop points. One per device, so that devices are worked on in
// parallel without sharing anything but the password source. A device that
// asks for a password when the run has none ends its login unanswered
// (PasswordRequired); an empty password typed at the prompt is sent.
class DeviceOwner : public UpdateOwner {
public:
    using ProgressSink = std::function<void(int position)>;
    using Event = std::function<void()>;

    // expectedMac: the MAC address the module must confirm; empty for a
    // device named by its IP address.
    DeviceOwner(QString deviceIp, AccessMode accessMode, PasswordSource *passwords, QString expectedMac = {},
                UpdateLimits limits = {}, ProgressSink progress = {});

    QString devicePassword() const override { return password; }
    void setDevicePassword(const QString &value) override { password = value; }
    void runPasswordDialog() override;
    bool sendEmptyPassword() override { return passwordGiven; }

    void setProgressPosition(int position) override;

    QString updateDeviceIp() const override { return ip; }
    QString updateAccessMode() const override { return accessModeText(mode); }
    AccessMode updateAccessModeValue() const override { return mode; }
    QString expectedMacAddress() const override { return mac; }

    StopCause stopBefore(UpdateStep step) override;
    void updateTaken() override;

    // Called once the module took its update (UpdateEvents::updateTaken).
    void setUpdateTaken(Event event) { taken = std::move(event); }

private:
    QString ip;
    AccessMode mode;
    PasswordSource *passwords;
    QString mac;
    UpdateLimits limits;
    ProgressSink progress;
    Event taken;
    QString password;
    bool passwordGiven = false;
};
