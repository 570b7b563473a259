// SPDX-License-Identifier: MIT
#include "cli/DeviceOwner.h"

#include "cli/PasswordSource.h"

#include <utility>

DeviceOwner::DeviceOwner(QString deviceIp, QString accessMode, PasswordSource *passwordSource, UpdateLimits stopLimits,
                         ProgressSink progressSink)
    : ip(std::move(deviceIp)), mode(std::move(accessMode)), passwords(passwordSource), limits(stopLimits),
      progress(std::move(progressSink))
{
}

void DeviceOwner::runPasswordDialog()
{
    if (!passwords)
        return;
    if (const std::optional<QString> known = passwords->password()) {
        password = *known;
        passwordGiven = true;
    }
}

bool DeviceOwner::sendEmptyPassword()
{
    // A password the user gave, even an empty one, is sent; none is not.
    passwordMissing = !passwordGiven;
    return passwordGiven;
}

void DeviceOwner::setProgressPosition(int position)
{
    if (progress)
        progress(position);
}

bool DeviceOwner::stopRequested(UpdateStep step)
{
    // A dry run that got this far would update: that says more than a stop.
    if (limits.dryRun && step == UpdateStep::ChangeModule)
        cause = StopCause::DryRun;
    else if (limits.stop && limits.stop->load())
        cause = StopCause::Interrupted;
    else if (limits.deadline.passed())
        cause = StopCause::Deadline;
    return cause != StopCause::None;
}
