// SPDX-License-Identifier: MIT
#include "cli/ScanReport.h"

#include "channel/OutcomeWords.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/TerminalText.h"
#include "fleet/DeviceTarget.h"

namespace ScanReport {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString resultText(const OperationOutcome &outcome)
{
    const QString result = OutcomeWords::of(outcome.result);
    const QString reason = OutcomeWords::of(outcome.reason);
    return reason.isEmpty() ? result : QStringLiteral("%1 (%2)").arg(result, reason);
}
} // namespace

QString table(const QList<DeviceReport> &devices)
{
    QList<QStringList> rows{{loadText(TextId::DeviceNameColumn), loadText(TextId::IpAddressColumn),
                             QStringLiteral("MAC Address"), loadText(TextId::AccessModeColumn),
                             loadText(TextId::VersionColumn), QStringLiteral("Updatable"), QStringLiteral("Result")}};
    for (const DeviceReport &device : devices) {
        // A MAC address that matched nothing stands where the device's would.
        const QString mac = device.macAddress.isEmpty() && DeviceTarget::isMacAddress(device.target)
                                ? device.target
                                : device.macAddress;
        rows.append({terminalSafe(device.name), device.ipAddress, mac, accessModeText(device.accessMode),
                     device.heard ? terminalSafe(device.version) : QStringLiteral("unknown"),
                     yesNo(device.updatable), resultText(device.outcome)});
    }
    return alignedColumns(rows);
}

} // namespace ScanReport
