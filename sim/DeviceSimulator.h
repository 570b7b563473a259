// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// How a module comes back after a successful update: it installs the image and
// restarts by itself, and only its announcements tell how that went.
struct RestartAfterUpdate {
    enum class Then {
        NewVersion, // announces versionAfterUpdate: the new firmware runs
        OldVersion, // announces its version again: the new firmware did not take
        Never,      // is never heard again
    };
    int delayMs = 0;  // it keeps announcing its version this long after the update
    int silentMs = 0; // then announces nothing this long (its command port stays as it is)
    Then then = Then::NewVersion;
    // The restart begins when "boot image" or "ftp update" arrives, whatever
    // its answer, rather than once the update succeeded.
    bool atCommand = false;
    // Falling silent cuts the module's open connections to its command port.
    bool dropsConnections = false;
};

// How one simulated module behaves. Defaults give a healthy device on firmware
// 2.38.3 without password, in infrastructure mode, that reaches the internet
// and has no stored image.
struct SimulatedDevice {
    QString ip = QStringLiteral("127.0.0.2");
    QString mac = QStringLiteral("00:06:66:12:ab:cd");
    QString version = QStringLiteral("2.38.3");

    // Only loopback addresses (127.0.0.0/8) are played.
    // Announcements, sent from ip to 127.0.0.1:<announcement port>.
    QByteArray announcement;        // whole payload; empty: built from version
    int announceIntervalMs = 1000;  // 0: never announces
    int announceDelayMs = 0;        // before the first one; spreads a fleet's announcements
    bool flood = false;             // announces back to back, one datagram a millisecond

    // Command port.
    bool refuseConnections = false;
    QByteArray greeting = "*HELLO*"; // sent right after a connection is accepted; may be empty
    QString password;                // empty: no "PASS?" prompt
    bool closeOnWrongPassword = true; // false: answers a wrong password with one zero byte

    quint16 ioValue = 0x8D08;       // "show io"; bit 0x200 set means ad-hoc/AP hardware mode
    QString wlanJoin = QStringLiteral("1"); // value of the "Join" line of "get wlan"
    bool internetReachable = true;  // "ping <host>" answered with "reply from"
    QByteArray listing;             // whole reply to "ls"; empty: a listing without any image
    bool bootImageOk = true;        // "boot image N" answered with "=OK"
    QMap<QString, QByteArray> setReplies; // "set ..." command prefix -> reply; default "AOK"
    bool ftpUpdateOk = true;        // "ftp update" answered with "UPDATE OK"
    int ftpUpdateDelayMs = 0;       // before that answer
    // Once a "boot image" or "ftp update" succeeds, the module announces this
    // version from then on; empty: it keeps announcing its version.
    QString versionAfterUpdate;
    // Set: a successful update starts this restart instead, which decides what
    // is announced afterwards. A restart under way, or a module gone for good,
    // takes no further one. NewVersion needs versionAfterUpdate.
    std::optional<RestartAfterUpdate> restartAfterUpdate;

    // Faults.
    // The fault lines match a received line exactly; "<password>" also matches
    // whatever line is taken as the password. The module still acts on the line
    // (enters command mode, toggles the LED), it only withholds the answer.
    QMap<QString, QByteArray> replies; // exact line -> raw reply (empty: none), overrides the above
    QString silentAfter;            // from this line on, nothing is answered; the connection stays
    QString closeAfter;             // after this line, the connection is closed unanswered
    QString resetAfter;             // after this line, the connection is reset (RST) unanswered
    int replyPieces = 1;            // each reply (not the greeting) is sent in this many pieces
    int pieceGapMs = 50;            // pause between pieces
};

// Plays modules on loopback addresses over real sockets, each on its own TCP
// command port and sending its own announcements. Runs on its own thread.
class DeviceSimulator {
public:
    DeviceSimulator();
    ~DeviceSimulator(); // stops
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    // commandPort 0 picks one free port that every device then binds on its
    // own address; announcementPort 0 sends no announcements. Returns false and
    // explains in error when a bind fails or an address is not loopback. Clears
    // what was observed before; a running simulator is stopped first.
    bool start(const QList<SimulatedDevice> &devices, quint16 commandPort, quint16 announcementPort,
               QString *error = nullptr);
    void stop();

    quint16 commandPort() const;
    // Observations stay readable after stop(), until the next start().
    // Every line the device received, in order, without CR LF (raw, for tests).
    QStringList commands(const QString &ip) const;
    // Raw bytes the device received on all its connections.
    QByteArray receivedBytes(const QString &ip) const;
    int connections(const QString &ip) const;
    int ledToggles(const QString &ip) const;
    bool ledBlinking(const QString &ip) const;

    // One line per exchange (address, what came, what was answered) and per
    // connection; passwords masked. Called on the simulator's thread.
    void setLogger(std::function<void(const QString &)> logger);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
