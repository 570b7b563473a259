// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Where a fleet update reports how its devices get on; any thread.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    // The devices about to be updated, in the order of the run.
    virtual void setDevices(const QStringList &ipAddresses) = 0;
    // A device's update reached this position (0 to 100) of its progress.
    virtual void report(const QString &ipAddress, int position) = 0;
    // A device's update ended, however it ended.
    virtual void finished(const QString &ipAddress) = 0;
};
