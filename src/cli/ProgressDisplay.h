// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/UpdateProgress.h"

#include <QList>
#include <QString>

#include <mutex>
#include <utility>

class Console;

// Progress of the devices being updated, on standard error, from the events
// of each device's update. On a terminal that has the room, live lines at its
// bottom: one per device under way and one of totals, redrawn in place and
// never more than the terminal's height (read at each redraw). Otherwise, as
// in a log, each step of a device prints a line with its percentage.
class ProgressDisplay : public UpdateProgress {
public:
    explicit ProgressDisplay(Console &console);

    void setDevices(const QStringList &ipAddresses) override;
    std::unique_ptr<OperationTracker> track(const QString &ipAddress, bool watched) override;
    // The run is over: live lines give way to the line of totals.
    void end();

private:
    class DeviceLine;

    void setLine(const QString &ipAddress, const QString &line);
    void finished(const QString &ipAddress);
    // Under guard: the live lines now, or else this line of a log.
    void show(const QString &logLine);
    QString totals() const;

    Console &console;
    std::mutex guard;
    qsizetype deviceCount = 0;
    qsizetype done = 0;
    QList<std::pair<QString, QString>> underWay; // device and its line, in the order started
    bool liveShown = false;
};
