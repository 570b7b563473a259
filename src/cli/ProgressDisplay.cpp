// SPDX-License-Identifier: MIT
#include "cli/ProgressDisplay.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Console.h"
#include "cli/OutcomeTexts.h"
#include "cli/TerminalText.h"

#include <algorithm>

ProgressDisplay::ProgressDisplay(Console &out) : console(out) {}

void ProgressDisplay::setDevices(const QStringList &ipAddresses)
{
    const std::lock_guard lock(guard);
    deviceCount = ipAddresses.size();
}

void ProgressDisplay::report(const QString &ipAddress, int position)
{
    const std::lock_guard lock(guard);
    // The update's last steps come after its watch began, and may even come
    // after the watch ended.
    if (watched.contains(ipAddress))
        return;
    const QString stage = stageOf(position, listed.contains(ipAddress));
    if (position == 10)
        listed.insert(ipAddress);
    setLine(ipAddress, QStringLiteral("%1: %2% %3").arg(ipAddress, QStringLiteral("%1").arg(position, 3), stage));
}

void ProgressDisplay::watching(const QString &ipAddress)
{
    const std::lock_guard lock(guard);
    watched.insert(ipAddress);
    setLine(ipAddress, QStringLiteral("%1: %2").arg(ipAddress, loadText(TextId::StageWatching)));
}

void ProgressDisplay::verified(const QString &ipAddress, Verification verification, const QString &versionAfter)
{
    const QString word = OutcomeTexts::of(verification);
    const QString stage = versionAfter.isEmpty()
                              ? loadText(TextId::StageVerified).arg(word)
                              : loadText(TextId::StageVerifiedVersion).arg(word, terminalSafe(versionAfter));
    const std::lock_guard lock(guard);
    setLine(ipAddress, QStringLiteral("%1: %2").arg(ipAddress, stage));
}

// Under the guard: the device's live line, or a line of a log.
void ProgressDisplay::setLine(const QString &ipAddress, const QString &line)
{
    const auto device = std::find_if(underWay.begin(), underWay.end(),
                                     [&](const std::pair<QString, QString> &shown) { return shown.first == ipAddress; });
    if (device == underWay.end())
        underWay.append({ipAddress, line});
    else
        device->second = line;
    show(line);
}

void ProgressDisplay::finished(const QString &ipAddress)
{
    const std::lock_guard lock(guard);
    done += underWay.removeIf([&](const std::pair<QString, QString> &shown) { return shown.first == ipAddress; });
    show({});
}

void ProgressDisplay::end()
{
    const std::lock_guard lock(guard);
    if (!liveShown)
        return;
    console.setLiveLines({});
    console.err(totals() + u'\n');
    liveShown = false;
}

void ProgressDisplay::show(const QString &logLine)
{
    // Each device under way and the totals, with a row to spare for the cursor.
    const std::optional<TerminalSize> size = console.errTerminalSize();
    if (size && size->rows >= 3) {
        QStringList lines;
        for (qsizetype index = 0; index < std::min<qsizetype>(underWay.size(), size->rows - 2); ++index)
            lines.append(underWay.at(index).second);
        lines.append(totals());
        console.setLiveLines(lines);
        liveShown = true;
        return;
    }
    // No room, or no terminal (any more): a line per stage, as in a log.
    if (liveShown) {
        console.setLiveLines({});
        liveShown = false;
    }
    if (!logLine.isEmpty())
        console.err(logLine + u'\n');
}

QString ProgressDisplay::totals() const
{
    return loadText(TextId::ProgressTotals)
        .arg(done)
        .arg(deviceCount)
        .arg(underWay.size())
        .arg(std::max<qsizetype>(deviceCount - done - underWay.size(), 0));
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
