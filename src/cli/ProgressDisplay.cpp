// SPDX-License-Identifier: MIT
#include "cli/ProgressDisplay.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Console.h"

ProgressDisplay::ProgressDisplay(Console &out, bool liveLines) : console(out), live(liveLines) {}

void ProgressDisplay::setDevices(const QStringList &ipAddresses)
{
    const std::lock_guard lock(guard);
    devices = ipAddresses;
    lines = QStringList(devices.size(), loadText(TextId::StageWaiting));
}

void ProgressDisplay::report(const QString &ipAddress, int position)
{
    const std::lock_guard lock(guard);
    const QString stage = stageOf(position, listed.contains(ipAddress));
    if (position == 10)
        listed.insert(ipAddress);
    const QString line = QStringLiteral("%1: %2% %3").arg(ipAddress).arg(position, 3).arg(stage);
    if (!live) {
        console.err(line + u'\n');
        return;
    }
    const qsizetype index = devices.indexOf(ipAddress);
    if (index < 0)
        return;
    lines[index] = line;
    redraw();
}

void ProgressDisplay::redraw()
{
    QString text;
    if (drawn && !lines.isEmpty())
        text += QStringLiteral("\x1b[%1A").arg(lines.size()); // back to the first line
    for (const QString &line : std::as_const(lines))
        text += QStringLiteral("\r\x1b[2K") + line + u'\n';
    drawn = true;
    console.err(text);
}

QString ProgressDisplay::stageOf(int position, bool listingSeen)
{
    if (position >= 100)
        return loadText(TextId::StageInstalled);
    if (position <= 0)
        return loadText(TextId::StageInternetCheck);
    if (position == 10 && !listingSeen)
        return loadText(TextId::StageImagesListed);
    // Each download attempt advances the bar by 30 in three steps from 10.
    return loadText(TextId::StageDownloading).arg((position - 10) / 30 + 1);
}
