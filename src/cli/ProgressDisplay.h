// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/UpdateProgress.h"

#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <utility>

class Console;

// Progress of the devices being updated, on standard error. On a terminal
// that has the room, live lines at its bottom: one per device under way and
// one of totals, redrawn in place and never more than the terminal's height
// (read at each redraw). Otherwise, as in a log, each stage of a device
// prints a line with its percentage.
class ProgressDisplay : public UpdateProgress {
public:
    explicit ProgressDisplay(Console &console);

    void setDevices(const QStringList &ipAddresses) override;
    void report(const QString &ipAddress, int position) override;
    void watching(const QString &ipAddress) override;
    void verified(const QString &ipAddress, Verification verification, const QString &versionAfter) override;
    void finished(const QString &ipAddress) override;
    // The run is over: live lines give way to the line of totals.
    void end();

    // What a progress position of the update means.
    static QString stageOf(int position, bool listingSeen);

private:
    void setLine(const QString &ipAddress, const QString &line);
    // Under guard: the live lines now, or else this line of a log.
    void show(const QString &logLine);
    QString totals() const;

    Console &console;
    std::mutex guard;
    qsizetype deviceCount = 0;
    qsizetype done = 0;
    QList<std::pair<QString, QString>> underWay; // device and its line, in the order started
    QSet<QString> listed; // devices whose listing was read: a later 10 is a download step
    QSet<QString> watched; // devices that took their update: only their watch shows
    bool liveShown = false;
};
