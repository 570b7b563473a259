// SPDX-License-Identifier: MIT
#include "cli/ProgressDisplay.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Console.h"
#include "cli/OutcomeTexts.h"
#include "cli/TerminalText.h"

#include <algorithm>
#include <optional>

// One device's line: the step its update reached, told by its events, with
// the percentage its progress reached.
class ProgressDisplay::DeviceLine : public OperationTracker {
public:
    DeviceLine(ProgressDisplay &display, QString ip, bool watched)
        : progress(display), ipAddress(std::move(ip)), watchFollows(watched)
    {
    }

    void stepReached(Step step) override
    {
        if (step == Step::Connect) {
            // The update reaches its module: its internet access is checked first.
            stage = loadText(TextId::StageInternetCheck);
            progressed(0);
        } else if (step == Step::Listing) {
            stage = loadText(TextId::StageImagesListed);
        }
    }
    void pathChosen(UpdatePath chosen) override { path = chosen; }
    void installRequested(int attempt) override
    {
        if (path == UpdatePath::Download)
            stage = loadText(TextId::StageDownloading).arg(attempt);
    }
    void updateTaken() override
    {
        taken = true;
        stage = loadText(TextId::StageInstalled);
        if (watchFollows)
            show(loadText(TextId::StageWatching));
    }
    void progressed(int position) override
    {
        // Once the module is watched, only its watch shows.
        if (!(taken && watchFollows))
            show(QStringLiteral("%1% %2").arg(QStringLiteral("%1").arg(position, 3), stage));
    }
    void ended(const OperationOutcome &outcome) override
    {
        if (!(watchFollows && taken && outcome.result == Result::Updated))
            finish();
    }
    void verified(Verification verification, const QString &versionAfter) override
    {
        const QString word = OutcomeTexts::of(verification);
        show(versionAfter.isEmpty() ? loadText(TextId::StageVerified).arg(word)
                                    : loadText(TextId::StageVerifiedVersion).arg(word, terminalSafe(versionAfter)));
        finish();
    }

private:
    // A device that is done with never comes back, whatever arrives late.
    void show(const QString &text)
    {
        if (!done)
            progress.setLine(ipAddress, QStringLiteral("%1: %2").arg(ipAddress, text));
    }
    void finish()
    {
        if (!std::exchange(done, true))
            progress.finished(ipAddress);
    }

    ProgressDisplay &progress;
    const QString ipAddress;
    const bool watchFollows;
    QString stage;
    std::optional<UpdatePath> path;
    bool taken = false;
    bool done = false;
};

ProgressDisplay::ProgressDisplay(Console &out) : console(out) {}

void ProgressDisplay::setDevices(const QStringList &ipAddresses)
{
    const std::lock_guard lock(guard);
    deviceCount = ipAddresses.size();
}

std::unique_ptr<OperationTracker> ProgressDisplay::track(const QString &ipAddress, bool watched)
{
    return std::make_unique<DeviceLine>(*this, ipAddress, watched);
}

// The device's live line, or a line of a log.
void ProgressDisplay::setLine(const QString &ipAddress, const QString &line)
{
    const std::lock_guard lock(guard);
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
