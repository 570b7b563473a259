// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A module's name as the device list shows it: the common prefix and the
// last byte of its MAC address, as the module or the neighbour table wrote it.
QString deviceNameFromMacSuffix(const QString &lastByte);
