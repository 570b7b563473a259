// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class OperationOwner;

// The settings that an update reads, as the user gets to see them: in the
// language of the run, naming files, lines and keys but never a value.
struct SettingsReport {
    QStringList problems;    // what stops an update (or a download), one line each
    QStringList warnings;    // values sent as written that were probably meant otherwise
    QStringList files;       // the settings files, the user's own (read first) first
    QStringList absentFiles; // those of them that do not exist

    // The problems, then the warnings, one line each.
    QString notice() const
    {
        QString text;
        for (const QString &line : problems + warnings)
            text += line + u'\n';
        return text;
    }
};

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
    // The settings that runFirmwareUpdate uses, read once at start-up. Any thread.
    virtual SettingsReport settingsReport() const = 0;
};
