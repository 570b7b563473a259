// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOwner.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class PasswordSource;

// The terminal's side of the operations on one device: the run's password
// instead of the password dialog, progress and numbered messages recorded for
// the summary instead of the wait dialog and message boxes. One per device, so
// that devices are worked on in parallel without sharing anything but the
// password source.
class DeviceOwner : public OperationOwner {
public:
    using ProgressSink = std::function<void(int position)>;

    DeviceOwner(QString deviceIp, QString accessMode, PasswordSource *passwords,
                const std::atomic<bool> *stop = nullptr, ProgressSink progress = {});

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
    bool stopRequested() const override { return stop && stop->load(); }

    // The numbered texts the dialog would have shown, in order.
    QList<int> messages() const { return shown; }

private:
    QString ip;
    QString mode;
    PasswordSource *passwords;
    const std::atomic<bool> *stop;
    ProgressSink progress;
    QString password;
    QList<int> shown;
};
