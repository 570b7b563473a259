// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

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
    // The module took its update; its announcements are watched from now on.
    virtual void watching(const QString &) {}
    // Its watch ended so.
    virtual void verified(const QString &, Verification, const QString &) {}
    // A device is done with, however it ended: its update, and its watch when it had one.
    virtual void finished(const QString &ipAddress) = 0;
};
