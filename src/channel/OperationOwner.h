// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceEntry.h"

#include <QString>

// What the device operations need from the dialog that runs them. The main
// dialog implements it; tests fake it. Every call may come from a worker
// thread: the implementation carries out on the GUI thread whatever touches
// widgets, and returns when that is done.
class OperationOwner {
public:
    virtual ~OperationOwner() = default;

    // The password remembered for the selected device.
    virtual QString devicePassword() const = 0;
    virtual void setDevicePassword(const QString &password) = 0;
    // Shows the password dialog modally; OK stores the typed text with
    // setDevicePassword, any other end stores nothing.
    virtual void runPasswordDialog() = 0;
    // A numbered text in the program's message box; returns when it is closed.
    virtual void showMessage(int textNumber) = 0;

    // Wait dialog hand-over: set the texts and the bar's visibility, then post.
    virtual void setWaitTexts(const QString &caption, const QString &message) = 0;
    virtual void setShowProgress(int showProgress) = 0;
    virtual void postUserMessage(int message) = 0; // UM_SHOWWAIT, UM_SCANDONE, UM_UPDATEDONE
    virtual void setProgressPosition(int position) = 0;

    // Device list.
    virtual void deleteAllDevices() = 0;
    virtual void fillDeviceList(const DeviceTable &entries) = 0;
    virtual void clearSelectedDeviceName() = 0;

    // Copies of the row being updated (IP address, access mode).
    virtual QString updateDeviceIp() const = 0;
    virtual QString updateAccessMode() const = 0;

    // Asked by the update before it starts on the device and before each
    // command that the module cannot take back ("boot image", the first
    // "ftp update"). True ends the update there: connection closed, no result
    // message. A device that already took such a command is carried to its end.
    virtual bool stopRequested() const { return false; }
};
