// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/UpdateOwner.h"
#include "fleet/RunDeadline.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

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
    using Identified = std::function<std::optional<OperationOutcome>(const QString &macAddress)>;

    // expectedMac: the MAC address the module must confirm; empty for a
    // device named by its IP address.
    DeviceOwner(QString deviceIp, AccessMode accessMode, PasswordSource *passwords, QString expectedMac = {},
                UpdateLimits limits = {});

    QString devicePassword() const override { return password; }
    void setDevicePassword(const QString &value) override { password = value; }
    void runPasswordDialog() override;
    bool sendEmptyPassword() override { return passwordGiven; }

    // The fleet shows its progress from the update's events, not its bar.
    void setProgressPosition(int) override {}

    QString updateDeviceIp() const override { return ip; }
    QString updateAccessMode() const override { return accessModeText(mode); }
    AccessMode updateAccessModeValue() const override { return mode; }
    QString expectedMacAddress() const override { return mac; }

    bool wantsMacAddress() const override { return bool(identified); }
    std::optional<OperationOutcome> identifiedAs(const QString &macAddress) override;

    StopCause stopBefore(UpdateStep step) override;

    // Asks the module for its MAC address on the connection that acts and
    // hands it here before any change; none: it is not asked unless expected.
    void setIdentified(Identified lookUp) { identified = std::move(lookUp); }

private:
    QString ip;
    AccessMode mode;
    PasswordSource *passwords;
    QString mac;
    UpdateLimits limits;
    Identified identified;
    QString password;
    bool passwordGiven = false;
};
