// SPDX-License-Identifier: MIT
#include "channel/CommandChannel.h"

#include "channel/ChannelStatus.h"
#include "channel/DeviceAddress.h"
#include "channel/Logging.h"
#include "channel/ProtocolTiming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits until fd is ready for events or the time runs out; a signal does not
// end the wait early. Returns poll's result: >0 ready, 0 timed out, -1 error.
int pollRestarting(int fd, short events, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, events, 0};
        const int result = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Connects without blocking for longer than timing().connectWait: a module that
// never completes the handshake would otherwise hold the caller for the
// kernel's own time-out of about two minutes. The socket is blocking again
// afterwards, as the rest of the channel expects. Returns 0 or an errno value.
int connectWithin(int fd, const sockaddr_in &address)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;

    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // An interrupted connect goes on in the background like one in progress.
        if (errno != EINPROGRESS && errno != EINTR) {
            error = errno;
        } else {
            const int ready = pollRestarting(fd, POLLOUT, timing().connectWait);
            socklen_t length = sizeof error;
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error == 0 && ::fcntl(fd, F_SETFL, flags) != 0)
        error = errno;
    return error;
}

QByteArray peerText(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QByteArray(text) + ':' + QByteArray::number(ntohs(address.sin_port));
}

} // namespace

CommandChannel::CommandChannel() = default;

CommandChannel::~CommandChannel()
{
    closeConnection();
}

int CommandChannel::openConnection(const QString &ipText)
{
    // One connection at a time: a forgotten one is not left behind open.
    closeConnection();

    // The address must fit its 15 bytes whole and be plain dotted decimal.
    const QByteArray address = ipText.toLocal8Bit();
    in_addr parsed{};
    if (address.size() > MaxAddressBytes || address.contains('\0')
        || ::inet_pton(AF_INET, address.constData(), &parsed) != 1) {
        qCDebug(channelLog) << "connect refused, not an IPv4 address:" << address;
        return ChannelStatus::SocketError;
    }
    if (!isDeviceAddress(parsed)) {
        qCDebug(channelLog) << "connect refused, no module can have the address" << address;
        return ChannelStatus::SocketError;
    }

    commandSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int socketError = errno;

    deviceAddress = sockaddr_in{};
    deviceAddress.sin_family = AF_INET;
    deviceAddress.sin_port = htons(timing().commandPort);
    deviceAddress.sin_addr = parsed;

    if (commandSocket < 0) {
        qCDebug(channelLog) << "connect to" << peerText(deviceAddress) << "failed:" << qt_error_string(socketError);
        return ChannelStatus::SocketError;
    }

    qCDebug(channelLog) << "connect to" << peerText(deviceAddress);
    const int error = connectWithin(commandSocket, deviceAddress);
    if (error != 0) {
        if (error == ETIMEDOUT)
            qCDebug(channelLog) << "connect failed: no answer within" << timing().connectWait.count() << "ms";
        else
            qCDebug(channelLog) << "connect failed:" << qt_error_string(error);
        ::shutdown(commandSocket, SHUT_RDWR);
        ::close(commandSocket);
        commandSocket = -1;
        return ChannelStatus::SocketError;
    }
    qCDebug(channelLog) << "connected";
    connected = true;
    passwordPromptSeen = false;
    sentSecrets.clear();
    return ChannelStatus::Success;
}

void CommandChannel::closeConnection()
{
    if (!connected)
        return;
    ::shutdown(commandSocket, SHUT_RDWR);
    ::close(commandSocket);
    commandSocket = -1;
    connected = false;
    qCDebug(channelLog) << "connection closed";
}

int CommandChannel::sendCommand(const QString &command)
{
    const QByteArray line = (command + QStringLiteral("\r\n")).toLocal8Bit();
    // A line that does not fit, or that a zero byte would cut, is not sent at
    // all: a password or host name must never reach the device shortened.
    const bool sendable = connected && line.size() <= MaxCommandBytes && !line.contains('\0');
    if (channelLog().isDebugEnabled())
        logSentLine(line, sendable);
    if (!sendable)
        return ChannelStatus::SocketError;

    ssize_t sent;
    do {
        sent = ::send(commandSocket, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        qCDebug(channelLog) << "send failed:" << qt_error_string(errno);
        return ChannelStatus::SocketError;
    }
    return ChannelStatus::Success;
}

int CommandChannel::receiveReply(int waitForData)
{
    if (waitForData == 1) {
        const int waited = waitReadable();
        if (waited != ChannelStatus::Success)
            return waited;
    }
    return receiveOnce();
}

int CommandChannel::waitReadable()
{
    // Without a connection the wait ends at once; the receive then fails.
    if (!connected)
        return ChannelStatus::Success;
    // An error of the wait counts as readable: the receive reports it.
    if (pollRestarting(commandSocket, POLLIN, timing().replyWait) == 0) {
        qCDebug(channelLog) << "no reply within" << timing().replyWait.count() << "ms";
        closeConnection();
        return ChannelStatus::TimedOut;
    }
    return ChannelStatus::Success;
}

int CommandChannel::receiveOnce()
{
    clearReplyBuffer();
    if (!connected)
        return ChannelStatus::SocketError;

    ssize_t received;
    do {
        received = ::recv(commandSocket, replyData, ReplyBufferSize, 0);
    } while (received < 0 && errno == EINTR);

    if (received == 0) {
        qCDebug(channelLog) << "the module closed the connection";
        closeConnection();
        return ChannelStatus::ClosedByDevice;
    }
    if (received < 0) {
        qCDebug(channelLog) << "receive failed:" << qt_error_string(errno);
        closeConnection();
        return ChannelStatus::SocketError;
    }
    if (channelLog().isDebugEnabled()) {
        const QByteArray reply(replyData, received);
        qCDebug(channelLog) << "received" << sentSecrets.masked(reply);
        passwordPromptSeen = reply.contains("PASS?");
    }
    return ChannelStatus::Success;
}

bool CommandChannel::setNonBlocking(bool nonBlocking)
{
    if (!connected)
        return false;
    const int flags = ::fcntl(commandSocket, F_GETFL);
    if (flags < 0)
        return false;
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(commandSocket, F_SETFL, wanted) == 0;
}

void CommandChannel::logSentLine(const QByteArray &line, bool sendable)
{
    // The line after a password prompt is the device password; the FTP
    // password goes out in "set ftp pass". Neither reaches the log, nor does
    // a later reply that echoes one of them.
    static const QByteArray ftpPassword = QByteArrayLiteral("set ftp pass ");
    const QByteArray content = line.chopped(2);
    QByteArray shown = line;
    if (passwordPromptSeen) {
        sentSecrets.add(content);
        shown = maskedSecret + "\r\n";
    } else if (content.startsWith(ftpPassword)) {
        sentSecrets.add(content.mid(ftpPassword.size()));
        shown = ftpPassword + maskedSecret + "\r\n";
    }
    passwordPromptSeen = false;
    if (sendable)
        qCDebug(channelLog) << "send" << shown;
    else
        qCDebug(channelLog) << "not sent, the line does not fit or holds a zero byte:" << shown;
}

QByteArray CommandChannel::replyText() const
{
    return QByteArray(replyData, static_cast<qsizetype>(strnlen(replyData, ReplyBufferSize)));
}

void CommandChannel::clearReplyBuffer()
{
    std::memset(replyData, 0, ReplyBufferSize);
}

CommandChannel &commandChannel()
{
    static CommandChannel channel;
    return channel;
}
