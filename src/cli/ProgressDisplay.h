// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <mutex>

class Console;

// Progress of the devices being updated, on standard error. On a terminal
// every device has a line of its own that is redrawn in place; otherwise each
// stage prints one line with its percentage, for logs.
class ProgressDisplay {
public:
    ProgressDisplay(Console &console, bool live);

    // The devices, in the order their lines stand.
    void setDevices(const QStringList &ipAddresses);
    void report(const QString &ipAddress, int percent, const QString &stage);

    // What a progress position of the update means.
    static QString stageOf(int position, bool listingSeen);

private:
    void redraw();

    Console &console;
    const bool live;
    std::mutex guard;
    QStringList devices;
    QStringList lines;
    bool drawn = false;
};
