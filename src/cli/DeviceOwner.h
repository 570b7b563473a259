// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOwner.h"
#include "cli/RunDeadline.h"

#include <QList>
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

// The terminal's side of the operations on one device: the run's password
// instead of the password dialog, progress and numbered messages recorded for
// the summary instead of the wait dialog and message boxes. One per device, so
// that devices are worked on in parallel without sharing anything but the
// password source. It never sends an empty password line: a device that asks
// for a password when the run has none ends its login unanswered.
class DeviceOwner : public OperationOwner {
public:
    using ProgressSink = std::function<void(int position)>;

    enum class StopCause { None, DryRun, Interrupted, Deadline };

    DeviceOwner(QString deviceIp, QString accessMode, PasswordSource *passwords, UpdateLimits limits = {},
                ProgressSink progress = {});

    QString devicePassword() const override { return password; }
    void setDevicePassword(const QString &value) override { password = value; }
    void runPasswordDialog() override;
    void showMessage(int textNumber) override { shown.append(textNumber); }

    void setWaitTexts(const QString &, const QString &) override {}
    void setShowProgress(int) override {}
    void postUserMessage(int) override {}
    void setProgressPosition(int position) override;
    void deleteAllDevices() override {}
    void fillDeviceList(const DeviceTable &) override {}
    void clearSelectedDeviceName() override {}

    QString updateDeviceIp() const override { return ip; }
    QString updateAccessMode() const override { return mode; }

    bool stopRequested(UpdateStep step) override;
    void updatePathChosen(UpdatePath path) override { chosenPath = path; }
    void moduleChanged() override { changed = true; }
    bool sendEmptyPassword() override;

    // The numbered texts the dialog would have shown, in order.
    QList<int> messages() const { return shown; }
    // Why the update was ended before its end; None when it was not.
    StopCause stopCause() const { return cause; }
    std::optional<UpdatePath> path() const { return chosenPath; }
    bool moduleWasChanged() const { return changed; }
    // A device asked for a password that the run does not have.
    bool passwordWasMissing() const { return passwordMissing; }

private:
    QString ip;
    QString mode;
    PasswordSource *passwords;
    UpdateLimits limits;
    ProgressSink progress;
    QString password;
    bool passwordGiven = false;
    bool passwordMissing = false;
    QList<int> shown;
    StopCause cause = StopCause::None;
    std::optional<UpdatePath> chosenPath;
    bool changed = false;
};
