#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>

class QSocketNotifier;

// Keeps the program to one running instance per user and instance name (the
// executable's base name). The first instance holds an flock on
// "<directory>/<name>.lock", which the kernel drops when the process ends,
// however it ends, and listens on "<directory>/<name>.sock" for requests to
// raise its window. A later instance finds the lock taken and can send such a
// request. When no lock can be made at all, the program runs as the first.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // A proper request arrives whole at once; connections beyond this many
    // that have not finished theirs are stuck, and the oldest gives way.
    static constexpr std::size_t MaxPendingRequests = 8;

    SingleInstance(const QString &name, const QString &directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when another running instance of the same name holds the lock.
    bool anotherInstanceRuns() const { return otherInstance; }

    // Asks the running instance to raise its top-level window with this title.
    // Never waits for it; false when the request could not be handed over (for
    // example while the other instance is still starting).
    bool askToRaise(const QString &windowTitle) const;

    // $XDG_RUNTIME_DIR when it is this user's own directory, otherwise a
    // private directory under /tmp for this user, created when missing; empty
    // when neither is usable.
    static QString userRuntimeDirectory();

signals:
    // A later instance asked for the window with this title to be raised.
    void raiseRequested(const QString &windowTitle);

private:
    void listenForRequests();
    void acceptRequest();
    void readRequest(int connection);
    void dropConnection(int connection);

    struct PendingRequest {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray received;
        quint64 serial = 0;
    };

    QString socketPath;
    int lockFd = -1;
    int listenFd = -1;
    bool otherInstance = false;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::map<int, PendingRequest> pending;
    quint64 connectionCount = 0;
};
