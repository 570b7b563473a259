// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"
#include "ModuleSession.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>

class SimObservations;

// The sockets of all simulated modules and the one thread that serves them
// with poll(): listeners, accepted connections, timed replies, announcements
// and restarts after an update. Nothing waits inside the loop, so a slow module
// never holds up another.
class SimulatorLoop {
public:
    explicit SimulatorLoop(SimObservations &observations);
    ~SimulatorLoop(); // stops
    SimulatorLoop(const SimulatorLoop &) = delete;
    SimulatorLoop &operator=(const SimulatorLoop &) = delete;

    // Binds every socket on the calling thread and then starts the loop.
    bool start(const QList<SimulatedDevice> &devices, quint16 commandPort, quint16 announcementPort,
               QString *error);
    void stop();
    quint16 commandPort() const { return boundPort; }

private:
    using Clock = std::chrono::steady_clock;

    enum class RestartStep { None, FallSilent, ComeBack };

    struct Module {
        SimulatedDevice config;
        in_addr address{};
        int listener = -1;
        int announcer = -1;
        QByteArray announcement;
        Clock::time_point nextAnnouncement;
        RestartStep restartStep = RestartStep::None;
        Clock::time_point restartDue;
        bool silent = false; // restarting, or never heard again
    };

    struct Outgoing {
        Clock::time_point due;
        QByteArray bytes;
        bool closeAfter = false;
        bool reset = false; // with closeAfter: abort instead of a clean close
    };

    struct Connection {
        Connection(int socket, Module &owner) : fd(socket), module(owner), session(owner.config) {}
        int fd;
        Module &module;
        ModuleSession session;
        QByteArray inbound;
        std::deque<Outgoing> queue;
        Clock::time_point lastDue;
        bool acceptsInput = true;
        bool waitsForWrite = false;
        bool draining = false;
        Clock::time_point drainDeadline;
        bool finished = false;
    };

    bool bindListeners(quint16 commandPort, QString *error);
    bool tryListenersOn(quint16 port, QString *error);
    void closeSockets();
    void run();
    void serveTimers(Module &module, Clock::time_point now);
    void announce(Module &module, Clock::time_point now);
    void acceptFrom(Module &module);
    void readFrom(Connection &connection);
    void handleLine(Connection &connection, QByteArray line);
    void takeVersionAfterUpdate(Module &module);
    void beginRestart(Module &module);
    void advanceRestart(Module &module);
    void schedule(Connection &connection, const QByteArray &bytes, int delayMs, int pieces);
    void flush(Connection &connection, Clock::time_point now);
    void beginClose(Connection &connection);
    void resetConnection(Connection &connection);
    void finish(Connection &connection, const QString &why);
    int pollTimeoutMs(Clock::time_point now) const;

    SimObservations &observed;
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<std::unique_ptr<Connection>> connections;
    quint16 boundPort = 0;
    quint16 announcementPort = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
