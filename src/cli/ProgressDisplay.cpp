// SPDX-License-Identifier: MIT
#include "cli/ProgressDisplay.h"

#include "channel/OutcomeWords.h"
#include "cli/Console.h"
#include "cli/TerminalText.h"

ProgressDisplay::ProgressDisplay(Console &out, bool liveLines) : console(out), live(liveLines) {}

void ProgressDisplay::setDevices(const QStringList &ipAddresses)
{
    const std::lock_guard lock(guard);
    devices = ipAddresses;
    lines = QStringList(devices.size(), QStringLiteral("waiting"));
}

void ProgressDisplay::report(const QString &ipAddress, int position)
{
    const std::lock_guard lock(guard);
    const QString stage = stageOf(position, listed.contains(ipAddress));
    if (position == 10)
        listed.insert(ipAddress);
    show(ipAddress, QStringLiteral("%1: %2% %3").arg(ipAddress, QStringLiteral("%1").arg(position, 3), stage));
}

void ProgressDisplay::watching(const QString &ipAddress)
{
    const std::lock_guard lock(guard);
    show(ipAddress, QStringLiteral("%1: waiting for the module to announce its new firmware").arg(ipAddress));
}

void ProgressDisplay::verified(const QString &ipAddress, Verification verification, const QString &versionAfter)
{
    const QString word = OutcomeWords::of(verification);
    const std::lock_guard lock(guard);
    show(ipAddress, versionAfter.isEmpty() ? QStringLiteral("%1: verification %2").arg(ipAddress, word)
                                           : QStringLiteral("%1: verification %2, version %3")
                                                 .arg(ipAddress, word, terminalSafe(versionAfter)));
}

// Under the guard.
void ProgressDisplay::show(const QString &ipAddress, const QString &line)
{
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
        return QStringLiteral("new firmware installed");
    if (position <= 0)
        return QStringLiteral("checking internet access");
    if (position == 10 && !listingSeen)
        return QStringLiteral("stored images listed");
    // Each download attempt advances the bar by 30 in three steps from 10.
    return QStringLiteral("downloading, attempt %1 of 3").arg((position - 10) / 30 + 1);
}
