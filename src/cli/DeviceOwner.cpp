// SPDX-License-Identifier: MIT
#include "cli/DeviceOwner.h"

#include "cli/PasswordSource.h"

#include <utility>

DeviceOwner::DeviceOwner(QString deviceIp, QString accessMode, PasswordSource *passwordSource,
                         const std::atomic<bool> *stopFlag, ProgressSink progressSink)
    : ip(std::move(deviceIp)), mode(std::move(accessMode)), passwords(passwordSource), stop(stopFlag),
      progress(std::move(progressSink))
{
}

void DeviceOwner::runPasswordDialog()
{
    // Like the dialog: a password when there is one, nothing stored otherwise.
    if (!passwords)
        return;
    if (const std::optional<QString> known = passwords->password())
        password = *known;
}

void DeviceOwner::setProgressPosition(int position)
{
    if (progress)
        progress(position);
}
