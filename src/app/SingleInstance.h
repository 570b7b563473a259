// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalSocket;

// Keeps the program to one running instance per user, login session and
// instance name (the executable's base name). The first instance holds
// "<directory>/<key>.lock" and listens on "<directory>/<key>.sock" for requests
// to raise its window, where the key is "<name>@<session>", or the name alone
// when the session is unknown; a lock left by a process that died is taken
// over. A later instance finds the lock held and can send such a request. When
// no lock can be made at all, the program runs as the first.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // A proper request arrives whole at once; connections beyond this many
    // that have not finished theirs are stuck, and the oldest gives way.
    static constexpr qsizetype MaxPendingRequests = 8;

    // A session that is not a plain word of ASCII letters, digits, '-' and '_'
    // (at most MaxSessionLength of them) counts as unknown: only such a word is
    // safe in a file name, and logind's session names are such words. The
    // bound keeps the socket's path within what a local socket address holds.
    static constexpr qsizetype MaxSessionLength = 32;

    SingleInstance(const QString &name, const QString &directory, const QString &session = loginSession(),
                   QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another running instance of the same name and session holds the lock.
    bool anotherInstanceRuns() const { return otherInstance; }

    // Asks the running instance to raise its top-level window with this title.
    // Never waits for it; false when the request could not be handed over (for
    // example while the other instance is still starting).
    bool askToRaise(const QString &windowTitle) const;

    // $XDG_RUNTIME_DIR when it is this user's own directory, otherwise a
    // private directory under /tmp for this user, created when missing; empty
    // when neither is usable.
    static QString userRuntimeDirectory();

    // The login session this process runs in ($XDG_SESSION_ID), unchecked;
    // empty outside one.
    static QString loginSession();

signals:
    // A later instance asked for the window with this title to be raised.
    void raiseRequested(const QString &windowTitle);

private:
    void acceptRequests();
    void readRequest(QLocalSocket *connection);
    void dropConnection(QLocalSocket *connection);

    QString socketPath;
    QLockFile lock;
    QLocalServer server;
    QList<QLocalSocket *> pending; // oldest first
    bool otherInstance = false;
};
