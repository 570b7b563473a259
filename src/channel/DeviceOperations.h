// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class OperationOwner;

// The device work that the main dialog starts. The program's implementation
// talks to real modules; widget tests fake it.
class DeviceOperations {
public:
    virtual ~DeviceOperations() = default;

    // The whole scan, on the calling (worker) thread.
    virtual void scanDevices(OperationOwner &owner) = 0;
    // The whole update of the device in owner.updateDeviceIp(), on the calling
    // (worker) thread; shows its own result message.
    virtual void runFirmwareUpdate(OperationOwner &owner) = 0;
    // Logs in (asking for a password if needed), sends "lites" and closes.
    // Returns the login's status: 0 when "lites" was sent.
    virtual int toggleLed(OperationOwner &owner, const QString &deviceIp) = 0;
};
