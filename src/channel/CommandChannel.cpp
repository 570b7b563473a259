#include "channel/CommandChannel.h"

#include "channel/ChannelStatus.h"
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

// A connect interrupted by a signal goes on in the background; wait for its end.
bool finishInterruptedConnect(int fd)
{
    pollfd entry{fd, POLLOUT, 0};
    int result;
    do {
        result = ::poll(&entry, 1, -1);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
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
        || ::inet_pton(AF_INET, address.constData(), &parsed) != 1)
        return ChannelStatus::SocketError;

    commandSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    deviceAddress = sockaddr_in{};
    deviceAddress.sin_family = AF_INET;
    deviceAddress.sin_port = htons(timing().commandPort);
    deviceAddress.sin_addr = parsed;

    if (commandSocket < 0)
        return ChannelStatus::SocketError;

    const auto *target = reinterpret_cast<const sockaddr *>(&deviceAddress);
    if (::connect(commandSocket, target, sizeof deviceAddress) != 0
        && !(errno == EINTR && finishInterruptedConnect(commandSocket))) {
        ::shutdown(commandSocket, SHUT_RDWR);
        ::close(commandSocket);
        commandSocket = -1;
        return ChannelStatus::SocketError;
    }
    connected = true;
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
}

int CommandChannel::sendCommand(const QString &command)
{
    const QByteArray line = (command + QStringLiteral("\r\n")).toLocal8Bit();
    // A line that does not fit, or that a zero byte would cut, is not sent at
    // all: a password or host name must never reach the device shortened.
    if (!connected || line.size() > MaxCommandBytes || line.contains('\0'))
        return ChannelStatus::SocketError;

    ssize_t sent;
    do {
        sent = ::send(commandSocket, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? ChannelStatus::SocketError : ChannelStatus::Success;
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
        closeConnection();
        return ChannelStatus::ClosedByDevice;
    }
    if (received < 0) {
        closeConnection();
        return ChannelStatus::SocketError;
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
