// SPDX-License-Identifier: MIT
#include "cli/ScanReport.h"

#include "channel/ChannelStatus.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/DeviceTarget.h"
#include "cli/FleetScan.h"
#include "cli/TerminalText.h"

namespace ScanReport {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString resultText(const DeviceReport &device)
{
    const QString reason = reasonCode(device.reason);
    return reason.isEmpty() ? resultCode(device.result)
                            : QStringLiteral("%1 (%2)").arg(resultCode(device.result), reason);
}

void classify(const FleetDevice &device, DeviceReport &report)
{
    report.result = DeviceResult::Failed;
    if (device.deadlineMissed) {
        report.result = DeviceResult::NotDone;
        report.reason = Reason::Deadline;
    } else if (!device.found()) {
        report.result = DeviceResult::NotFound;
        report.reason = Reason::NotFound;
    } else if (device.query.login == ChannelStatus::PasswordRequired || device.query.entry) {
        report.result = DeviceResult::Ok;
    } else if (device.query.login == ChannelStatus::Success) {
        report.reason = Reason::NoMac;
    } else if (!device.heard && !device.target.isEmpty()) {
        // Named, never heard, and nothing answers at that address.
        report.result = DeviceResult::NotFound;
        report.reason = Reason::NotFound;
    } else {
        report.reason = Reason::NoAnswer;
    }
}
} // namespace

DeviceReport deviceReport(const FleetDevice &device)
{
    DeviceReport report = reportOf(device);
    classify(device, report);
    return report;
}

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
        rows.append({terminalSafe(device.name), device.ipAddress, mac, device.accessModeText,
                     device.heard ? terminalSafe(device.version) : QStringLiteral("unknown"),
                     yesNo(device.updatable), resultText(device)});
    }
    return alignedColumns(rows);
}

} // namespace ScanReport
