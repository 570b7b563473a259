// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationTracker.h"

#include <QString>
#include <QStringList>

#include <memory>

// Where a fleet update shows how its devices get on; any thread.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    // The devices about to be updated, in the order of the run.
    virtual void setDevices(const QStringList &ipAddresses) = 0;
    // What shows one device's update as it goes, from the events of its
    // life; watched: a module that takes its update is watched afterwards.
    virtual std::unique_ptr<OperationTracker> track(const QString &ipAddress, bool watched) = 0;
};
