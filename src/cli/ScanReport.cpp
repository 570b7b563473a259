// SPDX-License-Identifier: MIT
#include "cli/ScanReport.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/OutcomeTexts.h"
#include "cli/TerminalText.h"
#include "fleet/DeviceTarget.h"

namespace ScanReport {

namespace {
// Makes one row for each device under a row of headings and leaves the column widths to
// alignedColumns. The cells of a row have to stay in the order of the headings, as position alone
// ties them together. Name and version go through terminalSafe before they reach the table.
QString yesNo(bool value)
{
    return loadText(value ? TextId::Yes : TextId::No);
}

QString resultText(const OperationOutcome &outcome)
{
    const QString result = OutcomeTexts::of(outcome.result);
    const QString reason = OutcomeTexts::of(outcome.reason);
    // A result without a reason stands alone; one with a reason reads as "result (reason)".
    return reason.isEmpty() ? result : QStringLiteral("%1 (%2)").arg(result, reason);
}
} // namespace

QString table(const QList<DeviceReport> &devices)
{
    // The headings are the first row, so an empty device list still gives a table with its
    // heading.
    QList<QStringList> rows{{loadText(TextId::DeviceNameColumn), loadText(TextId::IpAddressColumn),
                             loadText(TextId::MacAddressColumn), loadText(TextId::AccessModeColumn),
                             loadText(TextId::VersionColumn), loadText(TextId::UpdatableColumn),
                             loadText(TextId::ResultColumn)}};
    for (const DeviceReport &device : devices) {
        // A MAC address that matched nothing stands where the device's would.
        const QString mac = device.macAddress.isEmpty() && DeviceTarget::isMacAddress(device.target)
                                ? device.target
                                : device.macAddress;
        rows.append({terminalSafe(device.name), device.ipAddress, mac, accessModeText(device.accessMode),
                     device.announced ? terminalSafe(device.version) : loadText(TextId::VersionNotKnown),
                     yesNo(device.updatable), resultText(device.outcome)});
    }
    return alignedColumns(rows);
}

} // namespace ScanReport
