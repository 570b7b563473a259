// SPDX-License-Identifier: MIT
#include "cli/DeviceTarget.h"

#include "discovery/MacAddressLookup.h"

#include <QRegularExpression>

#include <algorithm>

namespace DeviceTarget {

std::optional<QString> normalisedMacAddress(const QString &text)
{
    // The \1 repeats the first separator, so "00-1A-2B-3C-4D-5E" passes and becomes
    // "00:1a:2b:3c:4d:5e", while a mix of '-' and ':' does not match.
    static const QRegularExpression pairs(
        QStringLiteral("^[0-9a-f]{2}([:-])[0-9a-f]{2}(\\1[0-9a-f]{2}){4}$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!pairs.match(text).hasMatch())
        return std::nullopt;
    return text.toLower().replace(u'-', u':');
}

std::optional<QString> normalised(const QString &text)
{
    if (MacAddressLookup::isDottedDecimalIpv4(text))
        return text;
    return normalisedMacAddress(text);
}

bool isMacAddress(const QString &target)
{
    // Needs a target from normalised(): there only a MAC address holds a colon. One still written
    // with '-' would count as an IP address.
    return target.contains(u':');
}

bool namesMacAddress(const QStringList &targets)
{
    return std::any_of(targets.cbegin(), targets.cend(), isMacAddress);
}

} // namespace DeviceTarget
