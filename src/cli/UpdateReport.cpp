// SPDX-License-Identifier: MIT
#include "cli/UpdateReport.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/TerminalText.h"

#include <algorithm>

namespace UpdateReport {

namespace {
// The message boxes break their lines with CR LF.
QStringList textLines(int number)
{
    return loadText(number).split(QStringLiteral("\r\n"));
}

// The reason code, the path an update took or would take, and the first line
// of each numbered text.
QString why(const DeviceReport &device)
{
    QStringList parts;
    if (device.reason != Reason::None)
        parts.append(reasonCode(device.reason));
    if (device.path && (device.result == DeviceResult::Updated || device.result == DeviceResult::WouldUpdate))
        parts.append(QStringLiteral("path %1").arg(pathCode(*device.path)));
    for (const int number : device.messages)
        parts.append(QStringLiteral("[%1] %2").arg(number).arg(textLines(number).first()));
    return parts.join(QStringLiteral("; "));
}
} // namespace

QString summary(const QList<DeviceReport> &devices)
{
    QList<QStringList> rows{{loadText(TextId::IpAddressColumn), loadText(TextId::DeviceNameColumn),
                             loadText(TextId::VersionColumn), QStringLiteral("Result"), QStringLiteral("Why")}};
    QList<int> numbers;
    for (const DeviceReport &device : devices) {
        // A MAC address that matched nothing stands where the device's address would.
        const QString address = device.ipAddress.isEmpty() ? device.target : device.ipAddress;
        rows.append({address, terminalSafe(device.name), terminalSafe(device.version), resultCode(device.result),
                     why(device)});
        for (const int number : device.messages) {
            if (!numbers.contains(number))
                numbers.append(number);
        }
    }
    QString text = alignedColumns(rows);
    std::sort(numbers.begin(), numbers.end());
    for (const int number : std::as_const(numbers))
        text += QStringLiteral("\n[%1] %2\n").arg(number).arg(textLines(number).join(QStringLiteral("\n      ")));
    return text;
}

} // namespace UpdateReport
