// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"

#include <QByteArray>
#include <QString>

// What a module does in answer to one received line.
struct SessionAnswer {
    QByteArray reply;      // empty: nothing is sent
    int delayMs = 0;       // before the reply goes out
    bool close = false;    // close the connection, nothing answered
    bool reset = false;    // with close: abort the connection with a reset instead
    bool toggledLed = false;
    bool installCommand = false;   // a "boot image" or "ftp update" arrived
    bool firmwareReplaced = false; // a "boot image" or "ftp update" succeeded
    QString description;   // short, for the exchange log; never holds a secret
};

// The command interpreter of one connection to one simulated module: password
// prompt, data mode, command mode and the fault settings. Pure logic, no I/O.
class ModuleSession {
public:
    explicit ModuleSession(const SimulatedDevice &device);

    // Sent right after the connection is accepted: the greeting and, for a
    // locked module, the password prompt.
    QByteArray openingBytes() const;

    // One line as received, with its CR LF already removed.
    SessionAnswer answer(const QByteArray &line);

    // The line as it may appear in a log: a password or an FTP password masked.
    QString loggedLine(const QByteArray &line) const;

    bool inCommandMode() const { return stage == Stage::Command; }

    // The default announcement datagram: a few binary bytes, then a status text
    // that holds "Ver <version>,".
    static QByteArray announcementPayload(const SimulatedDevice &device);

private:
    enum class Stage { Password, Data, Command };

    QByteArray normalReply(const QString &line, SessionAnswer &result);
    QByteArray commandReply(const QString &line, SessionAnswer &result);
    bool matchesFaultLine(const QString &faultLine, const QString &line, bool passwordLine) const;

    const SimulatedDevice &device;
    Stage stage;
    bool silent = false;
};
