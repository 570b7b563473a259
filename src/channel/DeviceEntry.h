// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// One row of the device list, columns 0 to 3 in this order.
struct DeviceEntry {
    QString name;
    QString ipAddress;
    QString accessMode;
    QString version;

    friend bool operator==(const DeviceEntry &, const DeviceEntry &) = default;
};

using DeviceTable = QList<DeviceEntry>;
