// SPDX-License-Identifier: MIT
#include "cli/ReportJson.h"

#include "channel/DialogTexts.h"
#include "channel/OutcomeWords.h"
#include "channel/TextTable.h"
#include "cli/ProgramName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ReportJson {

namespace {
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject program()
{
    return {{QStringLiteral("name"), programNameText()},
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
    const OperationOutcome &outcome = report.outcome;
    return {
        {QStringLiteral("target"), orNull(report.target)},
        {QStringLiteral("ipAddress"), orNull(report.ipAddress)},
        {QStringLiteral("macAddress"), orNull(report.macAddress)},
        {QStringLiteral("name"), orNull(report.name)},
        {QStringLiteral("accessMode"), orNull(OutcomeWords::of(report.accessMode))},
        {QStringLiteral("versionBefore"), orNull(report.version)},
        {QStringLiteral("heard"), report.heard},
        {QStringLiteral("updatable"), report.updatable},
        {QStringLiteral("result"), OutcomeWords::of(outcome.result)},
        {QStringLiteral("reasonCode"), orNull(OutcomeWords::of(outcome.reason))},
        {QStringLiteral("messages"), messages(DialogTexts::of(outcome))},
        {QStringLiteral("changed"), outcome.changed},
        {QStringLiteral("path"), outcome.path ? QJsonValue(OutcomeWords::of(*outcome.path)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("durationMs"), static_cast<qint64>(report.duration.count())},
    };
}

// Every result's key, also at 0, so that a reader never meets a missing key.
QJsonObject counts(const RunReport &report)
{
    QJsonObject counted;
    for (const Result result : OutcomeWords::allResults)
        counted.insert(OutcomeWords::of(result), report.count(result));
    counted.insert(QStringLiteral("changed"), report.changedCount());
    return counted;
}
} // namespace

QByteArray document(const QString &command, const RunReport &report)
{
    QJsonArray devices;
    for (const DeviceReport &reported : report.devices)
        devices.append(device(reported));
    const QJsonObject root{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("program"), program()},
        {QStringLiteral("command"), command},
        {QStringLiteral("dryRun"), report.dryRun},
        {QStringLiteral("heard"), report.heard ? QJsonValue(*report.heard) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("interrupted"), report.interrupted},
        {QStringLiteral("deadlineReached"), report.deadlineReached},
        {QStringLiteral("counts"), counts(report)},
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
