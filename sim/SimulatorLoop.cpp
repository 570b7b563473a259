// SPDX-License-Identifier: MIT
#include "SimulatorLoop.h"

#include "SimObservations.h"
#include "SimSockets.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// A flooding module still leaves the loop time for everything else.
constexpr milliseconds floodInterval{1};
// How long a closing connection waits for the peer's end before it is cut.
constexpr milliseconds drainLimit{2000};
// The loop looks at the stop flag at least this often.
constexpr int longestPollMs = 500;
// Tries that bindListeners() makes to find one port free on all listening modules' addresses.
constexpr int bindAttempts = 20;

} // namespace

SimulatorLoop::SimulatorLoop(SimObservations &observations) : observed(observations) {}

// The thread must be joined before the members go: run() uses them, and destroying a joinable
// std::thread ends the program.
SimulatorLoop::~SimulatorLoop()
{
    stop();
}

// Checks the devices, opens the sockets and starts the thread last, so run() finds everything in
// place. A running simulation is stopped first. On failure error holds the reason and no thread
// runs.
bool SimulatorLoop::start(const QList<SimulatedDevice> &devices, quint16 commandPort,
                          quint16 announcePort, QString *error)
{
    stop();
    QSet<QString> seen;
    for (const SimulatedDevice &device : devices) {
        auto module = std::make_unique<Module>();
        module->config = device;
        if (!SimSockets::parseLoopback(device.ip, &module->address)) {
            *error = QStringLiteral("%1 is not a loopback address (127.0.0.0/8)").arg(device.ip);
            modules.clear();
            return false;
        }
        if (seen.contains(device.ip)) {
            *error = QStringLiteral("%1 is used by two devices").arg(device.ip);
            modules.clear();
            return false;
        }
        seen.insert(device.ip);
        // Refused up front: takeVersionAfterUpdate() does nothing without a new version, so the
        // module would come back unchanged.
        if (device.restartAfterUpdate && device.restartAfterUpdate->then == RestartAfterUpdate::Then::NewVersion
            && device.versionAfterUpdate.isEmpty()) {
            *error = QStringLiteral("%1 restarts into new firmware after an update but has no versionAfterUpdate")
                         .arg(device.ip);
            modules.clear();
            return false;
        }
        module->announcement = device.announcement.isEmpty()
            ? ModuleSession::announcementPayload(device)
            : device.announcement;
        modules.push_back(std::move(module));
    }
    announcementPort = announcePort;
    if (!bindListeners(commandPort, error)) {
        closeSockets();
        return false;
    }
    const auto now = Clock::now();
    for (auto &module : modules) {
        const bool announces = module->config.flood || module->config.announceIntervalMs > 0;
        if (announcementPort == 0 || !announces)
            continue;
        module->announcer = SimSockets::openSender(module->address, error);
        if (module->announcer < 0) {
            closeSockets();
            return false;
        }
        module->nextAnnouncement = now + milliseconds(std::max(0, module->config.announceDelayMs));
    }
    // stop() writes a byte into this pipe to end poll() early. It must be non-blocking, because
    // run() reads until nothing is left and would otherwise hang there.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot create the wake-up pipe");
        closeSockets();
        return false;
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    stopping = false;
    thread = std::thread([this] { run(); });
    return true;
}

bool SimulatorLoop::bindListeners(quint16 commandPort, QString *error)
{
    if (commandPort != 0)
        return tryListenersOn(commandPort, error);
    // One free port for all modules: take the one the system gives the first
    // module and try it on the others; another program may hold it there.
    for (int attempt = 0; attempt < bindAttempts; ++attempt) {
        const Module *first = modules.empty() ? nullptr : modules.front().get();
        in_addr probeAddress{};
        probeAddress.s_addr = htonl(INADDR_LOOPBACK);
        if (first)
            probeAddress = first->address;
        quint16 port = 0;
        int probe = SimSockets::openListener(probeAddress, 0, &port, error);
        if (probe < 0)
            return false;
        // The probe must be closed first, as the first module's own listener may need the same
        // address and port. If another module finds the port taken, closeSockets() releases those
        // already bound and a new port is tried.
        SimSockets::closeQuietly(probe);
        if (tryListenersOn(port, error))
            return true;
        closeSockets();
    }
    return false;
}

// Stops at the first failure with earlier listeners still open; the callers close them. A module
// that refuses connections gets no listener, so the system itself turns clients away.
bool SimulatorLoop::tryListenersOn(quint16 port, QString *error)
{
    boundPort = port;
    for (auto &module : modules) {
        if (module->config.refuseConnections)
            continue;
        module->listener = SimSockets::openListener(module->address, port, nullptr, error);
        if (module->listener < 0)
            return false;
    }
    return true;
}

void SimulatorLoop::closeSockets()
{
    for (auto &module : modules) {
        SimSockets::closeQuietly(module->listener);
        SimSockets::closeQuietly(module->announcer);
    }
}

// The thread is joined before anything it uses is closed, and connections go before modules
// because they refer to them. With no thread running this is only a clean-up, which start() relies
// on.
void SimulatorLoop::stop()
{
    if (thread.joinable()) {
        stopping = true;
        const char byte = 1;
        // The result does not matter: should the byte not arrive, poll() still returns within
        // longestPollMs and the loop sees the flag.
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
        thread.join();
    }
    for (auto &connection : connections)
        SimSockets::closeQuietly(connection->fd);
    connections.clear();
    closeSockets();
    modules.clear();
    SimSockets::closeQuietly(wakeRead);
    SimSockets::closeQuietly(wakeWrite);
}

// One pass serves due timers and queued output, drops finished connections and sleeps in poll()
// until a socket or the next due time wakes it; then it accepts, reads and writes. While it runs,
// modules and connections belong to this thread.
void SimulatorLoop::run()
{
    std::vector<pollfd> fds;
    std::vector<Module *> polledModules;
    std::vector<Connection *> polledConnections;
    while (!stopping) {
        auto now = Clock::now();
        for (auto &module : modules)
            serveTimers(*module, now);
        for (auto &connection : connections) {
            flush(*connection, now);
            if (connection->draining && !connection->finished && now >= connection->drainDeadline)
                finish(*connection, QStringLiteral("closed"));
        }
        // Done before the poll list is built, so that no finished connection gets into it.
        std::erase_if(connections, [](const auto &connection) { return connection->finished; });

        fds.clear();
        polledModules.clear();
        polledConnections.clear();
        // The order is a contract: the pipe at 0, then the listeners, then the connections, as in
        // the two pointer lists. The index below walks it the same way, so with 2 listeners the
        // first connection is at 3.
        fds.push_back({wakeRead, POLLIN, 0});
        for (auto &module : modules) {
            if (module->listener >= 0) {
                fds.push_back({module->listener, POLLIN, 0});
                polledModules.push_back(module.get());
            }
        }
        for (auto &connection : connections) {
            const short events = POLLIN | (connection->waitsForWrite ? POLLOUT : 0);
            fds.push_back({connection->fd, events, 0});
            polledConnections.push_back(connection.get());
        }
        if (poll(fds.data(), fds.size(), pollTimeoutMs(now)) < 0)
            continue;
        if (fds[0].revents) {
            char sink[64];
            while (read(wakeRead, sink, sizeof sink) > 0) {}
        }
        std::size_t index = 1;
        // acceptFrom() may grow connections meanwhile; the polled pointers stay valid because each
        // connection is its own heap object. New ones are first served in the next pass.
        for (Module *module : polledModules) {
            if (fds[index++].revents)
                acceptFrom(*module);
        }
        now = Clock::now();
        for (Connection *connection : polledConnections) {
            const short revents = fds[index++].revents;
            if (revents & POLLOUT)
                connection->waitsForWrite = false;
            if (revents & (POLLIN | POLLHUP | POLLERR))
                readFrom(*connection);
            if (!connection->finished)
                flush(*connection, now);
        }
        std::erase_if(connections, [](const auto &connection) { return connection->finished; });
    }
}

// Finds the earliest due time, at most longestPollMs ahead. A connection waiting for write space
// is left out, because POLLOUT wakes the loop; its overdue item would otherwise keep the timeout
// at 0.
int SimulatorLoop::pollTimeoutMs(Clock::time_point now) const
{
    Clock::time_point wake = now + milliseconds(longestPollMs);
    for (const auto &module : modules) {
        if (module->announcer >= 0 && !module->silent)
            wake = std::min(wake, module->nextAnnouncement);
        if (module->restartStep != RestartStep::None)
            wake = std::min(wake, module->restartDue);
    }
    for (const auto &connection : connections) {
        if (!connection->queue.empty() && !connection->waitsForWrite)
            wake = std::min(wake, connection->queue.front().due);
        if (connection->draining)
            wake = std::min(wake, connection->drainDeadline);
    }
    if (wake <= now)
        return 0;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // time came.
    return static_cast<int>(std::chrono::ceil<milliseconds>(wake - now).count());
}

void SimulatorLoop::serveTimers(Module &module, Clock::time_point now)
{
    // In the order they fell due: after a late wake-up the announcement due
    // before the module fell silent still goes out, and none due after it.
    for (;;) {
        const bool restartDue = module.restartStep != RestartStep::None && module.restartDue <= now;
        const bool announcementDue = module.announcer >= 0 && !module.silent && module.nextAnnouncement <= now;
        // A tie goes to the restart. With an announcement due at 900, the silence at 1000 and the
        // clock at 1100, the announcement goes out first, then the module falls silent.
        if (restartDue && !(announcementDue && module.nextAnnouncement < module.restartDue))
            advanceRestart(module);
        else if (announcementDue)
            announce(module, now);
        else
            return;
    }
}

void SimulatorLoop::announce(Module &module, Clock::time_point now)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(announcementPort);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nobody may be listening; a lost datagram is what a real network does too.
    sendto(module.announcer, module.announcement.constData(), module.announcement.size(),
           MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&target), sizeof target);
    if (module.config.flood) {
        module.nextAnnouncement = now + floodInterval;
        return;
    }
    // Counts on from the due time, so small delays do not add up. After a long one, missed
    // announcements are skipped: due at 900, interval 100, now 1150, the next would be 1000 and is
    // moved to 1250.
    module.nextAnnouncement += milliseconds(module.config.announceIntervalMs);
    if (module.nextAnnouncement < now)
        module.nextAnnouncement = now + milliseconds(module.config.announceIntervalMs);
}

// Takes waiting connections until accept4() fails, as it does when none is left. The opening bytes
// are only queued here; flush() sends them in the next pass.
void SimulatorLoop::acceptFrom(Module &module)
{
    for (;;) {
        const int fd = accept4(module.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int on = 1;
        // Without this the system may hold back small writes and join the pieces that schedule()
        // spaces out.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>(fd, module);
        connection->lastDue = Clock::now();
        observed.addConnection(module.config.ip);
        const QByteArray opening = connection->session.openingBytes();
        if (!opening.isEmpty())
            connection->queue.push_back({connection->lastDue, opening, false});
        observed.log(QStringLiteral("%1 connected").arg(module.config.ip));
        connections.push_back(std::move(connection));
    }
}

// Reads at most one buffer per call; poll() reports the rest again. While draining, bytes are
// thrown away just to reach the peer's end. Once a close is queued, they are still recorded but no
// longer interpreted.
void SimulatorLoop::readFrom(Connection &connection)
{
    char buffer[4096];
    const ssize_t received = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (received <= 0) {
        finish(connection, received == 0 ? QStringLiteral("closed by the peer")
                                         : QStringLiteral("connection error"));
        return;
    }
    if (connection.draining)
        return;
    const QByteArray bytes(buffer, received);
    observed.addBytes(connection.module.config.ip, bytes);
    if (!connection.acceptsInput)
        return;
    connection.inbound += bytes;
    qsizetype end;
    // An unfinished line stays in inbound until its line feed arrives: "ve" and then "r\r\n" make
    // one line, "ver". The flag is tested again for each line because handleLine() may queue a
    // close, after which further lines go unanswered.
    while (connection.acceptsInput && (end = connection.inbound.indexOf('\n')) >= 0) {
        QByteArray line = connection.inbound.left(end);
        connection.inbound.remove(0, end + 1);
        while (line.endsWith('\r'))
            line.chop(1);
        handleLine(connection, line);
    }
}

void SimulatorLoop::handleLine(Connection &connection, QByteArray line)
{
    const QString &ip = connection.module.config.ip;
    const QString logged = connection.session.loggedLine(line);
    observed.addCommand(ip, QString::fromUtf8(line));
    const SessionAnswer answer = connection.session.answer(line);
    if (answer.toggledLed)
        observed.toggleLed(ip);
    if (!answer.reply.isEmpty())
        schedule(connection, answer.reply, answer.delayMs, connection.module.config.replyPieces);
    if (answer.close) {
        connection.acceptsInput = false;
        // Queued at the time of the last piece and behind it, so the reply is handed to the socket
        // before the close or reset.
        connection.queue.push_back({connection.lastDue, {}, true, answer.reset});
    }
    observed.log(QStringLiteral("%1 <- %2  -> %3").arg(ip, logged, answer.description));
    // With atCommand the install command alone starts the restart, whether it succeeded or not;
    // otherwise only replaced firmware does. Without a configured restart the new version counts
    // at once, with one it waits for advanceRestart().
    const std::optional<RestartAfterUpdate> &restart = connection.module.config.restartAfterUpdate;
    if (restart && restart->atCommand) {
        if (answer.installCommand)
            beginRestart(connection.module);
    } else if (answer.firmwareReplaced) {
        if (restart)
            beginRestart(connection.module);
        else
            takeVersionAfterUpdate(connection.module);
    }
}

// An announcement given in the configuration stays as it is; only a generated one is built anew,
// so that it names the new version.
void SimulatorLoop::takeVersionAfterUpdate(Module &module)
{
    SimulatedDevice &config = module.config;
    if (config.versionAfterUpdate.isEmpty() || config.versionAfterUpdate == config.version)
        return;
    config.version = config.versionAfterUpdate;
    if (config.announcement.isEmpty())
        module.announcement = ModuleSession::announcementPayload(config);
    observed.log(QStringLiteral("%1 now runs version %2").arg(config.ip, config.version));
}

// Needs restartAfterUpdate to be set, which handleLine() checks. It only arms the timer;
// serveTimers() later calls advanceRestart(). A module that is silent with no step pending has
// gone for good.
void SimulatorLoop::beginRestart(Module &module)
{
    const RestartAfterUpdate &restart = *module.config.restartAfterUpdate;
    const QString &ip = module.config.ip;
    if (module.restartStep != RestartStep::None || module.silent) {
        observed.log(QStringLiteral("%1 is restarting or gone already: no second restart").arg(ip));
        return;
    }
    module.restartStep = RestartStep::FallSilent;
    module.restartDue = Clock::now() + milliseconds(std::max(0, restart.delayMs));
    observed.log(QStringLiteral("%1 restarts after the update: falls silent in %2 ms").arg(ip, QString::number(restart.delayMs)));
}

void SimulatorLoop::advanceRestart(Module &module)
{
    const RestartAfterUpdate &restart = *module.config.restartAfterUpdate;
    const QString &ip = module.config.ip;
    if (module.restartStep == RestartStep::FallSilent) {
        module.silent = true;
        if (restart.dropsConnections) {
            for (auto &connection : connections) {
                if (&connection->module == &module && !connection->finished)
                    resetConnection(*connection);
            }
        }
        if (restart.then == RestartAfterUpdate::Then::Never) {
            module.restartStep = RestartStep::None;
            observed.log(QStringLiteral("%1 falls silent for good").arg(ip));
            return;
        }
        module.restartStep = RestartStep::ComeBack;
        // Counted from the planned start of the silence, so a late wake-up does not lengthen it:
        // due at 1000 with 5000 ms of silence, the module is back at 6000.
        module.restartDue += milliseconds(std::max(0, restart.silentMs));
        observed.log(QStringLiteral("%1 falls silent for %2 ms while it restarts").arg(ip, QString::number(restart.silentMs)));
        return;
    }
    module.restartStep = RestartStep::None;
    if (restart.then == RestartAfterUpdate::Then::NewVersion)
        takeVersionAfterUpdate(module);
    module.silent = false;
    // Up again, it announces itself at once.
    module.nextAnnouncement = module.restartDue;
    observed.log(QStringLiteral("%1 is back and announces version %2").arg(ip, module.config.version));
}

// The bytes must not be empty, or the clamp gets an upper bound below its lower one, which is
// undefined; handleLine() checks this. Starting no earlier than lastDue keeps replies in order
// even when a later one has a shorter delay.
void SimulatorLoop::schedule(Connection &connection, const QByteArray &bytes, int delayMs,
                             int pieces)
{
    const auto base = std::max(Clock::now() + milliseconds(delayMs), connection.lastDue);
    const qsizetype count = std::clamp<qsizetype>(pieces, 1, bytes.size());
    const milliseconds gap(std::max(0, connection.module.config.pieceGapMs));
    for (qsizetype k = 0; k < count; ++k) {
        // Multiplying before dividing spreads the remainder without losing a byte: 10 bytes in 3
        // pieces are cut at 3 and 6, giving 3, 3 and 4. With a gap of 50 ms they are due 0, 50 and
        // 100 ms after base.
        const qsizetype from = bytes.size() * k / count;
        const qsizetype to = bytes.size() * (k + 1) / count;
        connection.lastDue = base + gap * k;
        connection.queue.push_back({connection.lastDue, bytes.mid(from, to - from), false});
    }
}

void SimulatorLoop::flush(Connection &connection, Clock::time_point now)
{
    while (!connection.finished && !connection.draining && !connection.waitsForWrite
           && !connection.queue.empty() && connection.queue.front().due <= now) {
        Outgoing &item = connection.queue.front();
        // Both branches clear the queue and so destroy item, which is why the function returns
        // right after them.
        if (item.closeAfter) {
            if (item.reset)
                resetConnection(connection);
            else
                beginClose(connection);
            return;
        }
        const ssize_t sent = send(connection.fd, item.bytes.constData(), item.bytes.size(),
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket waits for POLLOUT. An interrupted send sets no flag, so the item stays due
        // and the next pass tries it again.
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                connection.waitsForWrite = true;
            else if (errno != EINTR)
                finish(connection, QStringLiteral("connection error"));
            return;
        }
        item.bytes.remove(0, sent);
        if (!item.bytes.isEmpty()) {
            connection.waitsForWrite = true;
            return;
        }
        connection.queue.pop_front();
    }
}

void SimulatorLoop::beginClose(Connection &connection)
{
    // Half-close first and read on until the peer ends: closing with unread
    // bytes would reset the connection instead of ending it cleanly.
    connection.queue.clear();
    connection.draining = true;
    // A peer that never ends its side would keep the connection forever; run() finishes it at this
    // time.
    connection.drainDeadline = Clock::now() + drainLimit;
    shutdown(connection.fd, SHUT_WR);
}

void SimulatorLoop::resetConnection(Connection &connection)
{
    // A zero linger time makes close() send RST instead of FIN.
    const linger abort{1, 0};
    setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    connection.queue.clear();
    finish(connection, QStringLiteral("reset"));
}

// A second call does nothing, so just the first reason is logged. The object stays until run()
// erases it, because callers still hold references to it.
void SimulatorLoop::finish(Connection &connection, const QString &why)
{
    if (connection.finished)
        return;
    connection.finished = true;
    SimSockets::closeQuietly(connection.fd);
    observed.log(QStringLiteral("%1 %2").arg(connection.module.config.ip, why));
}
