// SPDX-License-Identifier: MIT
#include "fleet/DeviceOwner.h"

#include "fleet/PasswordSource.h"

#include <utility>

DeviceOwner::DeviceOwner(QString deviceIp, AccessMode accessMode, PasswordSource *passwordSource, QString expectedMac,
                         UpdateLimits stopLimits)
    : ip(std::move(deviceIp)), mode(accessMode), passwords(passwordSource), mac(std::move(expectedMac)),
      limits(stopLimits)
{
}

void DeviceOwner::runPasswordDialog()
{
    if (!passwords)
        return;
    // A password the user gave, even an empty one, is sent; none is not.
    if (const std::optional<QString> known = passwords->password()) {
        password = *known;
        passwordGiven = true;
    }
}

StopCause DeviceOwner::stopBefore(UpdateStep step)
{
    // A dry run that got this far would update: that says more than a stop.
    if (limits.dryRun && step == UpdateStep::ChangeModule)
        return StopCause::DryRun;
    if (limits.stop && limits.stop->load())
        return StopCause::Interrupted;
    if (limits.deadline.passed())
        return StopCause::Deadline;
    return StopCause::None;
}

std::optional<OperationOutcome> DeviceOwner::identifiedAs(const QString &macAddress)
{
    return identified ? identified(macAddress) : std::nullopt;
}
