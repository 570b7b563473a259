// SPDX-License-Identifier: MIT
#include "update/VersionGate.h"

#include <QVersionNumber>

#include <optional>

namespace {
// The version when all of it is numbers joined by points, without trailing
// zero parts (a missing part counts as 0).
std::optional<QVersionNumber> numbersOnly(const QString &version)
{
    // QVersionNumber takes a sign or a blank before a number; a version never has one.
    for (const QChar c : version) {
        if (c != u'.' && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    qsizetype end = 0;
    const QVersionNumber number = QVersionNumber::fromString(version, &end);
    if (number.isNull() || end != version.size())
        return std::nullopt;
    return number.normalized();
}
} // namespace

VersionStanding versionStanding(const QString &version)
{
    if (isUpdatableVersion(version))
        return VersionStanding::Updatable;
    const std::optional<QVersionNumber> announced = numbersOnly(version);
    if (!announced)
        return VersionStanding::Unknown;
    const int order = QVersionNumber::compare(*announced, *numbersOnly(updatableVersion()));
    if (order == 0)
        return VersionStanding::Unknown;
    return order > 0 ? VersionStanding::Newer : VersionStanding::Older;
}
