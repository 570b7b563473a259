// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceEntry.h"
#include "channel/TextId.h"
#include "channel/UpdateOwner.h"

#include <QString>

// What the device operations need from the dialog that runs them. The main
// dialog implements it; tests fake it. Every call may come from a worker
// thread: the implementation carries out on the GUI thread whatever touches
// widgets, and returns when that is done.
class OperationOwner : public UpdateOwner {
public:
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

    // Device list.
    virtual void deleteAllDevices() = 0;
    virtual void fillDeviceList(const DeviceTable &entries) = 0;
    virtual void clearSelectedDeviceName() = 0;
};
