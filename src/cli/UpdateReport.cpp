// SPDX-License-Identifier: MIT
#include "cli/UpdateReport.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/OutcomeTexts.h"
#include "cli/TerminalText.h"

#include <algorithm>

namespace UpdateReport {

namespace {
// The message boxes break their lines with CR LF.
QStringList textLines(int number)
{
    return loadText(number).split(QStringLiteral("\r\n"));
}

// The reason code, the path an update took or would take, whether a module
// that did not end well was changed all the same, an LED that may still blink,
// an update on record as waiting for its restart, another module at the
// address than on record, and the first line of each numbered text.
QString why(const DeviceReport &device)
{
    const OperationOutcome &outcome = device.outcome;
    QStringList parts;
    if (outcome.reason != ReasonCode::None)
        parts.append(OutcomeTexts::of(outcome.reason));
    if (outcome.path && (outcome.result == Result::Updated || outcome.result == Result::WouldUpdate))
        parts.append(OutcomeTexts::of(*outcome.path));
    if (outcome.changed && outcome.result != Result::Updated)
        parts.append(loadText(TextId::ChangedAllTheSame));
    if (outcome.ledMayBeBlinking)
        parts.append(loadText(TextId::LedMayBeBlinking));
    if (device.keptBackSince.isValid()) {
        const int kept = outcome.result == Result::Held ? TextId::UpdateDidNotTakeHeld : TextId::UpdatedWaitsForRestart;
        parts.append(loadText(kept).arg(device.keptBackSince.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }
    if (!device.previousMacAddress.isEmpty())
        parts.append(loadText(TextId::OtherModuleThanOnRecord).arg(device.previousMacAddress));
    for (const int number : OutcomeTexts::numbered(outcome))
        parts.append(QStringLiteral("[%1] %2").arg(QString::number(number), textLines(number).first()));
    return parts.join(QStringLiteral("; "));
}

QString verificationText(const DeviceReport &device)
{
    if (!device.verification)
        return {};
    const QString word = OutcomeTexts::of(*device.verification);
    return device.versionAfter.isEmpty() ? word : QStringLiteral("%1 %2").arg(word, terminalSafe(device.versionAfter));
}

// Why a canary did not pass: its result, its verification, or a watch that could not run.
QString canaryWhy(const RunReport &report)
{
    const auto canary = std::find_if(report.devices.cbegin(), report.devices.cend(), [&](const DeviceReport &device) {
        return device.ipAddress == report.rollout.haltedBy;
    });
    if (canary == report.devices.cend())
        return {};
    const OperationOutcome &outcome = canary->outcome;
    if (outcome.result != Result::Updated) {
        const QString result = outcome.reason == ReasonCode::None
                                   ? OutcomeTexts::of(outcome.result)
                                   : QStringLiteral("%1, %2").arg(OutcomeTexts::of(outcome.result),
                                                                  OutcomeTexts::of(outcome.reason));
        return loadText(TextId::CanaryResult).arg(result);
    }
    if (canary->verification == Verification::NotChecked && report.verificationPortError != 0)
        return loadText(TextId::CanaryNotWatched);
    return loadText(TextId::StageVerified).arg(OutcomeTexts::of(canary->verification.value_or(Verification::NotChecked)));
}

// Whether some device was left unstarted: rollout-halted, or interrupted
// when a signal ended the canary's watch.
bool restNotStarted(const RunReport &report)
{
    return std::any_of(report.devices.cbegin(), report.devices.cend(), [](const DeviceReport &device) {
        const ReasonCode reason = device.outcome.reason;
        return device.outcome.result == Result::NotDone
               && (reason == ReasonCode::RolloutHalted || reason == ReasonCode::Interrupted);
    });
}

QString rolloutText(const RunReport &report)
{
    const RolloutReport &rollout = report.rollout;
    switch (rollout.halt) {
    case RolloutHalt::None:
        return {};
    case RolloutHalt::CanaryFailed: {
        const int text = restNotStarted(report) ? TextId::RolloutHaltedCanary : TextId::RolloutHaltedCanaryAlone;
        return u'\n' + loadText(text).arg(rollout.haltedBy, canaryWhy(report)) + u'\n';
    }
    case RolloutHalt::LedgerLocked:
        return u'\n' + loadText(TextId::RolloutHaltedLedger) + u'\n';
    case RolloutHalt::MaxFailures:
        return u'\n' + loadText(TextId::RolloutHaltedFailures).arg(QString::number(rollout.maxFailures.value_or(0)))
               + u'\n';
    }
    return {};
}
} // namespace

QString summary(const RunReport &report)
{
    const QList<DeviceReport> &devices = report.devices;
    // The column is there once some module was watched.
    const bool verified = std::any_of(devices.cbegin(), devices.cend(), [](const DeviceReport &device) {
        return device.verification.value_or(Verification::NotChecked) != Verification::NotChecked;
    });
    QStringList headings{loadText(TextId::IpAddressColumn), loadText(TextId::DeviceNameColumn),
                         loadText(TextId::VersionColumn), loadText(TextId::ResultColumn)};
    if (verified)
        headings.append(loadText(TextId::VerificationColumn));
    headings.append(loadText(TextId::WhyColumn));
    QList<QStringList> rows{headings};
    QList<int> numbers;
    for (const DeviceReport &device : devices) {
        // A MAC address that matched nothing stands where the device's address would.
        const QString address = device.ipAddress.isEmpty() ? device.target : device.ipAddress;
        QStringList row{address, terminalSafe(device.name), terminalSafe(device.version),
                        OutcomeTexts::of(device.outcome.result)};
        if (verified)
            row.append(verificationText(device));
        row.append(why(device));
        rows.append(row);
        for (const int number : OutcomeTexts::numbered(device.outcome)) {
            if (!numbers.contains(number))
                numbers.append(number);
        }
    }
    QString text = alignedColumns(rows);
    std::sort(numbers.begin(), numbers.end());
    for (const int number : std::as_const(numbers))
        text += QStringLiteral("\n[%1] %2\n").arg(QString::number(number), textLines(number).join(QStringLiteral("\n      ")));
    return text + rolloutText(report);
}

} // namespace UpdateReport
