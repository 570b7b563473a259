// SPDX-License-Identifier: MIT
#include "cli/ScanReport.h"

#include "channel/ChannelStatus.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"

#include "cli/AlignedColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ScanReport {

namespace {
const QString unknownVersion = QStringLiteral("unknown");

QString versionText(const FleetDevice &device)
{
    return device.heard ? device.version : unknownVersion;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// A password-locked device is shown as such even when the neighbour table
// did not give its name.
QString accessModeText(const FleetDevice &device)
{
    if (device.query.login == ChannelStatus::PasswordRequired)
        return loadText(TextId::PassLocked);
    return device.query.entry ? device.query.entry->accessMode : QString();
}

QString deviceName(const FleetDevice &device)
{
    return device.query.entry ? device.query.entry->name : QString();
}
} // namespace

QString stateCode(const FleetDevice &device)
{
    if (device.query.login == ChannelStatus::PasswordRequired)
        return QStringLiteral("password-locked");
    if (device.query.entry)
        return QStringLiteral("ok");
    return QStringLiteral("no-answer");
}

QString accessModeCode(const QString &text)
{
    const std::pair<int, const char *> codes[] = {{TextId::AdHoc, "ad-hoc"},
                                                  {TextId::AccessPoint, "access-point"},
                                                  {TextId::Infrastructure, "infrastructure"},
                                                  {TextId::PassLocked, "password-locked"}};
    for (const auto &[number, code] : codes) {
        if (!text.isEmpty() && text == loadText(number))
            return QString::fromLatin1(code);
    }
    return {};
}

QString table(const QList<FleetDevice> &devices)
{
    QList<QStringList> rows{{loadText(TextId::DeviceNameColumn), loadText(TextId::IpAddressColumn),
                             QStringLiteral("MAC Address"), loadText(TextId::AccessModeColumn),
                             loadText(TextId::VersionColumn), QStringLiteral("Updatable"),
                             QStringLiteral("State")}};
    for (const FleetDevice &device : devices) {
        rows.append({deviceName(device), device.ipAddress, device.query.macAddress, accessModeText(device),
                     versionText(device), yesNo(device.updatable()), stateCode(device)});
    }
    return alignedColumns(rows);
}

QByteArray json(const QList<FleetDevice> &devices)
{
    QJsonArray list;
    for (const FleetDevice &device : devices) {
        const QString mode = accessModeText(device);
        list.append(QJsonObject{
            {QStringLiteral("name"), deviceName(device)},
            {QStringLiteral("ipAddress"), device.ipAddress},
            {QStringLiteral("macAddress"), device.query.macAddress},
            {QStringLiteral("accessMode"), accessModeCode(mode)},
            {QStringLiteral("accessModeText"), mode},
            {QStringLiteral("version"), device.heard ? QJsonValue(device.version) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("heard"), device.heard},
            {QStringLiteral("updatable"), device.updatable()},
            {QStringLiteral("state"), stateCode(device)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), list}}).toJson(QJsonDocument::Indented);
}

} // namespace ScanReport
