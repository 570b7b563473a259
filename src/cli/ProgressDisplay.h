// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/UpdateProgress.h"

#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

class Console;

// Progress of the devices being updated, on standard error. On a terminal
// every device has a line of its own that is redrawn in place; otherwise each
// stage prints one line with its percentage, for logs.
class ProgressDisplay : public UpdateProgress {
public:
    ProgressDisplay(Console &console, bool live);

    void setDevices(const QStringList &ipAddresses) override;
    void report(const QString &ipAddress, int position) override;
    void watching(const QString &ipAddress) override;
    void verified(const QString &ipAddress, Verification verification, const QString &versionAfter) override;

    // What a progress position of the update means.
    static QString stageOf(int position, bool listingSeen);

private:
    void show(const QString &ipAddress, const QString &line);
    void redraw();

    Console &console;
    const bool live;
    std::mutex guard;
    QStringList devices;
    QStringList lines;
    QSet<QString> listed; // devices whose listing was read: a later 10 is a download step
    bool drawn = false;
};
