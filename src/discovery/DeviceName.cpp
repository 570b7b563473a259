// SPDX-License-Identifier: MIT
#include "discovery/DeviceName.h"

// Puts the text after the prefix exactly as written: "a3" gives "Wifly-GSX-a3".
QString deviceNameFromMacSuffix(const QString &lastByte)
{
    return QStringLiteral("Wifly-GSX-") + lastByte;
}
