// SPDX-License-Identifier: MIT
#include "cli/LedgerReport.h"

#include "channel/OutcomeWords.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/OutcomeTexts.h"
#include "cli/ReportJson.h"
#include "cli/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace LedgerReport {

namespace {
QString state(OperationState state)
{
    switch (state) {
    case OperationState::Ended:
        return QStringLiteral("ended");
    case OperationState::Running:
        return QStringLiteral("running");
    case OperationState::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

// A word the ledger keeps as a person reads it; a word this program does not
// know (a later version's) as it stands.
template <typename Value, std::size_t Count>
QString readable(const QString &word, const Value (&values)[Count])
{
    for (const Value value : values) {
        if (OutcomeWords::of(value) == word)
            return OutcomeTexts::of(value);
    }
    return word.isEmpty() ? QStringLiteral("-") : terminalSafe(word);
}

QString operationText(const QString &kind)
{
    if (kind == u"update")
        return loadText(TextId::OperationUpdate);
    if (kind == u"dry-run")
        return loadText(TextId::OperationDryRun);
    if (kind == u"led")
        return loadText(TextId::OperationLedCheck);
    return terminalSafe(kind);
}

QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

constexpr AccessMode allAccessModes[] = {AccessMode::AdHoc, AccessMode::AccessPoint, AccessMode::Infrastructure,
                                         AccessMode::PasswordLocked};

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : terminalSafe(text);
}

QByteArray indented(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
} // namespace

QString historyTable(const QList<OperationRecord> &operations)
{
    QList<QStringList> rows{{loadText(TextId::StartedColumn), loadText(TextId::OperationColumn),
                             loadText(TextId::IpAddressColumn), loadText(TextId::MacAddressColumn),
                             loadText(TextId::DeviceNameColumn), loadText(TextId::BeforeColumn),
                             loadText(TextId::ResultColumn), loadText(TextId::VerificationColumn),
                             loadText(TextId::AfterColumn)}};
    for (const OperationRecord &operation : operations) {
        QString result = operation.state == OperationState::Running       ? loadText(TextId::OperationRunning)
                         : operation.state == OperationState::Interrupted ? loadText(TextId::OperationInterrupted)
                                                                          : readable(operation.result, OutcomeWords::allResults);
        if (!operation.reasonCode.isEmpty())
            result += QStringLiteral(" (%1)").arg(readable(operation.reasonCode, OutcomeWords::allReasons));
        QString verification = readable(operation.verification, OutcomeWords::allVerifications);
        if (operation.verifiedBy == OutcomeWords::of(VerifiedBy::Sighting))
            verification = loadText(TextId::VerifiedLater).arg(verification);
        rows.append({shown(operation.started), operationText(operation.kind), orDash(operation.ipAddress),
                     orDash(operation.macAddress), orDash(operation.name), orDash(operation.versionBefore), result,
                     verification, orDash(operation.versionAfter)});
    }
    return alignedColumns(rows);
}

namespace {
QJsonObject operationJson(const OperationRecord &operation)
{
    const bool ended = operation.state == OperationState::Ended;
    return QJsonObject{
        {QStringLiteral("id"), operation.id},
        {QStringLiteral("operation"), operation.kind},
        {QStringLiteral("started"), ReportJson::orNull(operation.started)},
        {QStringLiteral("ended"), ReportJson::orNull(operation.ended)},
        {QStringLiteral("durationMs"),
         operation.durationMs ? QJsonValue(*operation.durationMs) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("state"), state(operation.state)},
        {QStringLiteral("programVersion"), ReportJson::orNull(operation.programVersion)},
        {QStringLiteral("user"), ReportJson::orNull(operation.user)},
        {QStringLiteral("host"), ReportJson::orNull(operation.host)},
        {QStringLiteral("macAddress"), ReportJson::orNull(operation.macAddress)},
        {QStringLiteral("ipAddress"), ReportJson::orNull(operation.ipAddress)},
        {QStringLiteral("name"), ReportJson::orNull(operation.name)},
        {QStringLiteral("versionBefore"), ReportJson::orNull(operation.versionBefore)},
        {QStringLiteral("path"), ReportJson::orNull(operation.path)},
        {QStringLiteral("result"), ended ? ReportJson::orNull(operation.result) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("reasonCode"), ReportJson::orNull(operation.reasonCode)},
        {QStringLiteral("changed"), operation.changed},
        {QStringLiteral("verification"), ReportJson::orNull(operation.verification)},
        {QStringLiteral("versionAfter"), ReportJson::orNull(operation.versionAfter)},
        {QStringLiteral("verifiedAt"), ReportJson::orNull(operation.verifiedAt)},
        {QStringLiteral("verifiedBy"), ReportJson::orNull(operation.verifiedBy)},
    };
}
} // namespace

QByteArray historyJsonStart(const QString &ledgerPath)
{
    QJsonObject root = ReportJson::header(QStringLiteral("history"));
    root.insert(QStringLiteral("ledger"), ledgerPath);
    QByteArray start = indented(root);
    // The header's members, then the list that the operations fill.
    start.chop(start.size() - start.lastIndexOf('}'));
    while (start.endsWith('\n'))
        start.chop(1);
    return start + ",\n    \"operations\": [";
}

QByteArray historyJsonOperation(const OperationRecord &operation, bool first)
{
    const QByteArray object = QJsonDocument(operationJson(operation)).toJson(QJsonDocument::Indented).trimmed();
    QByteArray piece = first ? QByteArray("\n") : QByteArray(",\n");
    piece.reserve(object.size() * 3 / 2);
    for (const QByteArray &line : object.split('\n'))
        piece += "        " + line + '\n';
    piece.chop(1);
    return piece;
}

QByteArray historyJsonEnd()
{
    return QByteArrayLiteral("\n    ]\n}\n");
}

QByteArray historyJson(const QString &ledgerPath, const QList<OperationRecord> &operations)
{
    QByteArray document = historyJsonStart(ledgerPath);
    for (qsizetype i = 0; i < operations.size(); ++i)
        document += historyJsonOperation(operations.at(i), i == 0);
    return document + historyJsonEnd();
}

QString devicesTable(const QList<Device> &devices)
{
    QList<QStringList> rows{{loadText(TextId::MacAddressColumn), loadText(TextId::DeviceNameColumn),
                             loadText(TextId::IpAddressColumn), loadText(TextId::VersionColumn),
                             loadText(TextId::AccessModeColumn), loadText(TextId::FirstSeenColumn),
                             loadText(TextId::LastSeenColumn), loadText(TextId::RestartPendingSinceColumn),
                             loadText(TextId::HeldSinceColumn)}};
    for (const Device &device : devices) {
        const DeviceRecord &record = device.record;
        rows.append({record.macAddress, orDash(record.name), orDash(record.ipAddress), orDash(record.version),
                     readable(record.accessMode, allAccessModes), shown(record.firstSeen), shown(record.lastSeen),
                     device.pendingSince ? shown(*device.pendingSince) : QStringLiteral("-"),
                     device.heldSince ? shown(*device.heldSince) : QStringLiteral("-")});
    }
    return alignedColumns(rows);
}

QByteArray devicesJson(const QString &ledgerPath, const QList<Device> &devices)
{
    QJsonArray listed;
    for (const Device &device : devices) {
        const DeviceRecord &record = device.record;
        listed.append(QJsonObject{
            {QStringLiteral("macAddress"), record.macAddress},
            {QStringLiteral("name"), ReportJson::orNull(record.name)},
            {QStringLiteral("ipAddress"), ReportJson::orNull(record.ipAddress)},
            {QStringLiteral("version"), ReportJson::orNull(record.version)},
            {QStringLiteral("accessMode"), ReportJson::orNull(record.accessMode)},
            {QStringLiteral("firstSeen"), ReportJson::orNull(record.firstSeen)},
            {QStringLiteral("lastSeen"), ReportJson::orNull(record.lastSeen)},
            {QStringLiteral("pendingRestartSince"),
             device.pendingSince ? ReportJson::orNull(*device.pendingSince) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("heldSince"),
             device.heldSince ? ReportJson::orNull(*device.heldSince) : QJsonValue(QJsonValue::Null)},
        });
    }
    QJsonObject root = ReportJson::header(QStringLiteral("devices"));
    root.insert(QStringLiteral("ledger"), ledgerPath);
    root.insert(QStringLiteral("devices"), listed);
    return indented(root);
}

QString forgetText(const QStringList &forgotten, const QStringList &unknown)
{
    QString text;
    for (const QString &mac : forgotten)
        text += loadText(TextId::Forgotten).arg(mac) + u'\n';
    for (const QString &mac : unknown)
        text += loadText(TextId::NotOnRecord).arg(mac) + u'\n';
    return text;
}

QByteArray forgetJson(const QString &ledgerPath, const QStringList &forgotten, const QStringList &unknown)
{
    QJsonObject root = ReportJson::header(QStringLiteral("forget"));
    root.insert(QStringLiteral("ledger"), ledgerPath);
    root.insert(QStringLiteral("forgotten"), QJsonArray::fromStringList(forgotten));
    root.insert(QStringLiteral("unknown"), QJsonArray::fromStringList(unknown));
    return indented(root);
}

} // namespace LedgerReport
