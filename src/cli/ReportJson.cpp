// SPDX-License-Identifier: MIT
#include "cli/ReportJson.h"

#include "channel/TextTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ReportJson {

namespace {
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject program()
{
    return {{QStringLiteral("name"), QStringLiteral("tamsel-firmup-cli")},
            {QStringLiteral("version"), QStringLiteral(TAMSEL_VERSION)}};
}

QJsonArray messages(const QList<int> &numbers)
{
    QJsonArray list;
    for (const int number : numbers) {
        // The message boxes break their lines with CR LF.
        const QString text = loadText(number).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        list.append(QJsonObject{{QStringLiteral("id"), number}, {QStringLiteral("text"), text}});
    }
    return list;
}

QJsonObject device(const DeviceReport &report)
{
    return {
        {QStringLiteral("target"), orNull(report.target)},
        {QStringLiteral("ipAddress"), orNull(report.ipAddress)},
        {QStringLiteral("macAddress"), orNull(report.macAddress)},
        {QStringLiteral("name"), orNull(report.name)},
        {QStringLiteral("accessMode"), orNull(report.accessMode)},
        {QStringLiteral("versionBefore"), orNull(report.version)},
        {QStringLiteral("heard"), report.heard},
        {QStringLiteral("updatable"), report.updatable},
        {QStringLiteral("result"), resultCode(report.result)},
        {QStringLiteral("reasonCode"), orNull(reasonCode(report.reason))},
        {QStringLiteral("messages"), messages(report.messages)},
        {QStringLiteral("changed"), report.changed},
        {QStringLiteral("path"), report.path ? QJsonValue(pathCode(*report.path)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("durationMs"), static_cast<qint64>(report.duration.count())},
    };
}

// Every result's key, also at 0, so that a reader never meets a missing key.
QJsonObject counts(const QList<DeviceReport> &devices)
{
    QJsonObject counted;
    for (const DeviceResult result : allDeviceResults) {
        counted.insert(resultCode(result), static_cast<int>(std::count_if(devices.cbegin(), devices.cend(),
            [&](const DeviceReport &device) { return device.result == result; })));
    }
    counted.insert(QStringLiteral("changed"), static_cast<int>(std::count_if(devices.cbegin(), devices.cend(),
        [](const DeviceReport &device) { return device.changed; })));
    return counted;
}
} // namespace

QByteArray document(const RunReport &report)
{
    QJsonArray devices;
    for (const DeviceReport &reported : report.devices)
        devices.append(device(reported));
    const QJsonObject root{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("program"), program()},
        {QStringLiteral("command"), report.command},
        {QStringLiteral("dryRun"), report.dryRun},
        {QStringLiteral("heard"), report.heard ? QJsonValue(*report.heard) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("interrupted"), report.interrupted},
        {QStringLiteral("deadlineReached"), report.deadlineReached},
        {QStringLiteral("counts"), counts(report.devices)},
        {QStringLiteral("devices"), devices},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray error(const QString &code, const QString &message)
{
    const QJsonObject root{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("program"), program()},
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace ReportJson
