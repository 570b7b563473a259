// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include <chrono>
#include <optional>

struct InhibitCall {
    QString what;
    QString who;
    QString why;
    QString mode;
};

// The org.freedesktop.login1.Manager object of the stand-in: Inhibit hands out
// the write end of a fresh pipe and keeps the read end, which reports end of
// file once every copy of the handed-out end is closed. A hung manager records
// the call and never answers it.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogindManager() override;
    QList<InhibitCall> calls() const;
    int readEnd(int index) const;
    void setHung(bool value);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode);

private:
    mutable QMutex mutex;
    QList<InhibitCall> recorded;
    QList<int> readEnds; // -1 for a call left unanswered
    bool hung = false;
};

// A private message bus (a dbus-daemon of its own, on a temporary socket) on
// which a stand-in for systemd-logind can be put and taken away. The manager
// answers on a thread of its own, so a caller that blocks in Inhibit gets its
// reply.
class FakeLogind {
public:
    FakeLogind();
    ~FakeLogind();
    FakeLogind(const FakeLogind &) = delete;
    FakeLogind &operator=(const FakeLogind &) = delete;

    bool start(QString *error); // the bus, logind not on it yet
    QString busAddress() const { return address; }
    bool serve();               // logind appears on the bus
    void withdraw();            // and leaves it, answering again when it comes back
    void hang();                // from now on takes calls and never answers them

    QList<InhibitCall> calls() const { return manager->calls(); }
    // Whether the lock of call index is still open somewhere.
    bool held(int index) const;
    // Waits up to bound for every copy of the lock of call index to close.
    bool released(int index, std::chrono::milliseconds bound) const;

private:
    QProcess daemon;
    QString address;
    QThread thread;
    FakeLogindManager *manager;
    std::optional<QDBusConnection> connection;
};
