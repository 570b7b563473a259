// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"

#include <QList>
#include <QString>

// One row of the device list, columns 0 to 3 in this order, and the access
// mode that column 2 shows, as the scan found it: what the row's device can do
// is decided from this value, never from the text.
struct DeviceEntry {
    QString name;
    QString ipAddress;
    QString accessMode;
    QString version;
    AccessMode accessModeValue = AccessMode::Unknown;

    friend bool operator==(const DeviceEntry &, const DeviceEntry &) = default;
};

using DeviceTable = QList<DeviceEntry>;
