// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceEntry.h"
#include "channel/TextId.h"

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
    // Text 145 ("Failed to read the settings.") because the settings do not
    // allow the update, rather than because the device refused the login or
    // gave no answer, so that a dialog can say what to fix.
    virtual void showSettingsProblem() { showMessage(TextId::ReadFailed); }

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

    // The points at which the update asks its owner whether to go on.
    enum class UpdateStep {
        Start,        // nothing has been sent to the device yet
        ChangeModule, // the next command changes the module: a "set", "boot image" or the first "ftp update"
    };
    // How the module gets its new firmware, as its listing of stored images decides.
    enum class UpdatePath { BootImage, Download };

    // Asked by the update before it starts on the device and before each
    // command that changes the module, up to the first one it cannot take back
    // ("boot image", the first "ftp update"); after that the update is carried
    // to its end without asking. True ends the update there: connection
    // closed, no result message.
    virtual bool stopRequested(UpdateStep) { return false; }
    // Told once the listing has shown which path the update takes.
    virtual void updatePathChosen(UpdatePath) {}
    // Told each time a command that changes the module has gone out.
    virtual void moduleChanged() {}

    // Asked when the device wants a password and none is held after
    // runPasswordDialog(): true sends the empty line, as after a cancelled
    // password dialog; false ends the login with PasswordRequired, nothing sent.
    virtual bool sendEmptyPassword() { return true; }
};
