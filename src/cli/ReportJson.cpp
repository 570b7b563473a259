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

// Builds the JSON from small parts: helpers turn a device, the tallies, the rollout and a ledger
// problem into values, and document sets them beside the fields from header. An absent value
// becomes null instead of losing its key, which orNull does for empty text and invalid times and
// number does for empty optionals. Result and reason words come from OutcomeWords, not
// OutcomeTexts, so they don't follow the user's language.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue orNull(const QDateTime &time)
{
    // A local 14:30 at UTC+2 is written as 12:30 with a Z. Without toUTC a local time would carry
    // no zone at all, and a reader elsewhere would take it for another moment.
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

namespace {
QJsonObject program()
{
    // TAMSEL_VERSION has to expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    return {{QStringLiteral("name"), programNameText()},
            {QStringLiteral("version"), QStringLiteral(TAMSEL_VERSION)}};
}

// Keeps the order of numbers. A script should match on id, since text follows the user's language.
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

// The messages are the dialog's own, not those of OutcomeTexts::numbered, so a NotApplicable
// device can carry a different text here than in the summary at the terminal.
QJsonObject device(const DeviceReport &report)
{
    const OperationOutcome &outcome = report.outcome;
    // The one field keptBackSince feeds two keys: with RestartPending it fills pendingSince and
    // heldSince is null, with Held it is the other way round, and with another result both are
    // null. QJsonObject sorts its keys, so the order here doesn't set the order in the output.
    return {
        {QStringLiteral("target"), orNull(report.target)},
        {QStringLiteral("ipAddress"), orNull(report.ipAddress)},
        {QStringLiteral("macAddress"), orNull(report.macAddress)},
        {QStringLiteral("name"), orNull(report.name)},
        {QStringLiteral("accessMode"), orNull(OutcomeWords::of(report.accessMode))},
        {QStringLiteral("versionBefore"), orNull(report.version)},
        {QStringLiteral("heard"), report.announced},
        {QStringLiteral("updatable"), report.updatable},
        {QStringLiteral("result"), OutcomeWords::of(outcome.result)},
        {QStringLiteral("reasonCode"), orNull(OutcomeWords::of(outcome.reason))},
        {QStringLiteral("messages"), messages(DialogTexts::of(outcome))},
        {QStringLiteral("changed"), outcome.changed},
        {QStringLiteral("path"), outcome.path ? QJsonValue(OutcomeWords::of(*outcome.path)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("durationMs"), static_cast<qint64>(report.duration.count())},
        {QStringLiteral("verification"),
         report.verification ? QJsonValue(OutcomeWords::of(*report.verification)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("versionAfter"), orNull(report.versionAfter)},
        {QStringLiteral("identityChanged"),
         report.previousMacAddress.isEmpty()
             ? QJsonValue(QJsonValue::Null)
             : QJsonValue(QJsonObject{{QStringLiteral("previousMacAddress"), report.previousMacAddress}})},
        {QStringLiteral("pendingSince"),
         outcome.result == Result::RestartPending ? orNull(report.keptBackSince) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("heldSince"), outcome.result == Result::Held ? orNull(report.keptBackSince) : QJsonValue(QJsonValue::Null)},
    };
}

// Every result's key, also at 0, so that a reader never meets a missing key.
QJsonObject counts(const RunReport &report)
{
    QJsonObject counted;
    // The keys come from allResults, so a result that is missing from that list gets no entry
    // here.
    for (const Result result : OutcomeWords::allResults)
        counted.insert(OutcomeWords::of(result), report.count(result));
    // insert replaces the value of an existing key, so no result may have "changed" as its word.
    counted.insert(QStringLiteral("changed"), report.changedCount());
    return counted;
}

QJsonObject verifications(const RunReport &report)
{
    QJsonObject counted;
    for (const Verification verification : OutcomeWords::allVerifications)
        counted.insert(OutcomeWords::of(verification), report.count(verification));
    return counted;
}

// Tests the optional, not the number in it: 0 is written as 0, and an empty optional as null.
QJsonValue number(std::optional<int> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject rollout(const RolloutReport &rollout)
{
    // A halt that matches none of the three gives null. As halted below compares with None alone,
    // a further kind of halt would show halted true with a null haltReason until it gets its code
    // here.
    const QJsonValue why = rollout.halt == RolloutHalt::CanaryFailed   ? QJsonValue(QStringLiteral("canary-failed"))
                           : rollout.halt == RolloutHalt::MaxFailures  ? QJsonValue(QStringLiteral("max-failures"))
                           : rollout.halt == RolloutHalt::LedgerLocked ? QJsonValue(QStringLiteral("ledger-locked"))
                                                                       : QJsonValue(QJsonValue::Null);
    return {{QStringLiteral("canary"), number(rollout.canary)},
            {QStringLiteral("maxFailures"), number(rollout.maxFailures)},
            {QStringLiteral("halted"), rollout.halt != RolloutHalt::None},
            {QStringLiteral("haltReason"), why},
            {QStringLiteral("haltedBy"), orNull(rollout.haltedBy)}};
}

// Null says that no problem with the ledger was reported.
QJsonValue ledger(const std::optional<LedgerProblem> &problem)
{
    if (!problem)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("code"), problem->code}, {QStringLiteral("message"), problem->message}};
}
} // namespace

QJsonObject header(const QString &command)
{
    return {{QStringLiteral("schemaVersion"), schemaVersion},
            {QStringLiteral("program"), program()},
            {QStringLiteral("command"), command}};
}

// The devices stay in the report's order, as an array keeps its order; a run without devices gets
// an empty array.
QByteArray document(const QString &command, const RunReport &report)
{
    QJsonArray devices;
    for (const DeviceReport &reported : report.devices)
        devices.append(device(reported));
    QJsonObject root = header(command);
    root.insert(QStringLiteral("started"), orNull(report.started));
    root.insert(QStringLiteral("dryRun"), report.dryRun);
    root.insert(QStringLiteral("heard"), number(report.heardCount));
    root.insert(QStringLiteral("interrupted"), report.interrupted);
    root.insert(QStringLiteral("deadlineReached"), report.deadlineReached);
    root.insert(QStringLiteral("counts"), counts(report));
    root.insert(QStringLiteral("verifications"), verifications(report));
    root.insert(QStringLiteral("rollout"), rollout(report.rollout));
    root.insert(QStringLiteral("ledger"), ledger(report.ledgerProblem));
    root.insert(QStringLiteral("devices"), devices);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Doesn't use header, as there is no command field here. A reader can tell this document from a
// report by its error key.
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
