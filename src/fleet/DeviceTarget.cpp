// SPDX-License-Identifier: MIT
#include "fleet/DeviceTarget.h"

#include "channel/MacAddress.h"
#include "discovery/MacAddressLookup.h"

#include <algorithm>

namespace DeviceTarget {

std::optional<QString> normalised(const QString &text)
{
    // The IPv4 test comes first and leaves the text as it is; whatever fails it must be a MAC
    // address or gives none.
    if (MacAddressLookup::isDottedDecimalIpv4(text))
        return text;
    return normalisedMacAddress(text);
}

bool isMacAddress(const QString &target)
{
    // Holds for normalised targets only: a MAC address still written with '-' would pass for an IP
    // address.
    return target.contains(u':');
}

bool namesMacAddress(const QStringList &targets)
{
    return std::any_of(targets.cbegin(), targets.cend(), isMacAddress);
}

} // namespace DeviceTarget
