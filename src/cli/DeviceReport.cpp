// SPDX-License-Identifier: MIT
#include "cli/DeviceReport.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/FleetScan.h"

#include <utility>

DeviceReport reportOf(const FleetDevice &device)
{
    DeviceReport report;
    report.target = device.target;
    report.ipAddress = device.ipAddress;
    report.macAddress = device.macAddress;
    // A device with an entry keeps that name, even an empty one. Otherwise the name is made from
    // the last two characters of the MAC address: 00:06:66:12:ab:cd gives Wifly-GSX-cd.
    if (device.query.entry)
        report.name = device.query.entry->name;
    else if (!device.macAddress.isEmpty()) // known from the neighbour table alone
        report.name = QStringLiteral("Wifly-GSX-") + device.macAddress.right(2);
    report.accessModeText = device.accessModeText();
    // Works on the text set just before, so the two lines cannot be swapped.
    report.accessMode = accessModeCode(report.accessModeText);
    report.version = device.version;
    report.heard = device.heard;
    report.updatable = device.updatable();
    report.duration = device.spent;
    return report;
}

QString accessModeCode(const QString &text)
{
    const std::pair<int, const char *> codes[] = {{TextId::AdHoc, "ad-hoc"},
                                                  {TextId::AccessPoint, "access-point"},
                                                  {TextId::Infrastructure, "infrastructure"},
                                                  {TextId::PassLocked, "password-locked"}};
    // Finds the number by comparing with the loaded texts, so the text has to match exactly. The
    // test for empty keeps an unknown mode from matching a text that loads as empty; such a mode
    // gets an empty code.
    for (const auto &[number, code] : codes) {
        if (!text.isEmpty() && text == loadText(number))
            return QString::fromLatin1(code);
    }
    return {};
}

QString pathCode(OperationOwner::UpdatePath path)
{
    // Any path other than BootImage is reported as download, including one added later.
    return path == OperationOwner::UpdatePath::BootImage ? QStringLiteral("boot-image") : QStringLiteral("download");
}
