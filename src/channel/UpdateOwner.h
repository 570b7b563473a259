// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/PasswordOwner.h"
#include "channel/ProgressOwner.h"
#include "channel/OperationOutcome.h"
#include "channel/StopPoints.h"

#include <QString>

#include <optional>

// Everything the update of one device needs from whoever runs it.
class UpdateOwner : public PasswordOwner, public ProgressOwner, public StopPoints {
public:
    // The device to update: its IP address and access mode as the device list
    // shows them, and that access mode as the scan found it.
    virtual QString updateDeviceIp() const = 0;
    virtual QString updateAccessMode() const = 0;
    virtual AccessMode updateAccessModeValue() const = 0;
    // A MAC address that the module must confirm with "get mac" on the
    // connection that acts, right after command mode and before anything
    // else; empty: the module is taken to be the one at that address.
    virtual QString expectedMacAddress() const { return {}; }
    // Whether to ask the module for its MAC address on that connection even
    // when none is expected, for identifiedAs() to look it up.
    virtual bool wantsMacAddress() const { return false; }
    // The module named itself so on the connection that acts, before any
    // change: an outcome ends the update there with nothing changed (a
    // module kept back on record); none goes on.
    virtual std::optional<OperationOutcome> identifiedAs(const QString &) { return std::nullopt; }
};
