// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementListener.h"

#include "channel/DeviceAddress.h"
#include "channel/Logging.h"
#include "channel/ProtocolTiming.h"
#include "discovery/AnnouncementVersion.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {
constexpr int receiveBufferSize = 2048;

// The listening socket; closed whatever way the listener ends.
class UdpSocket {
public:
    UdpSocket() : descriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}
    ~UdpSocket()
    {
        if (descriptor >= 0) {
            ::shutdown(descriptor, SHUT_RDWR);
            ::close(descriptor);
        }
    }
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    bool bindAnyAddress(quint16 port) const
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        return ::bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    }

    bool makeNonBlocking() const
    {
        const int flags = ::fcntl(descriptor, F_GETFL);
        return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
    }

    bool isValid() const { return descriptor >= 0; }
    int handle() const { return descriptor; }

private:
    int descriptor;
};

struct Datagram {
    QByteArray payload;
    QString sourceAddress;
};

// One non-blocking receive. Nothing waiting, an empty datagram, an error, a
// datagram larger than the buffer or one from an address that no module can
// have all count as nothing received.
std::optional<Datagram> receiveDatagram(const UdpSocket &socket)
{
    char buffer[receiveBufferSize];
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    // MSG_TRUNC makes recvfrom report the datagram's real length.
    const ssize_t length = ::recvfrom(socket.handle(), buffer, sizeof buffer, MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&source), &sourceLength);
    if (length <= 0 || source.sin_family != AF_INET)
        return std::nullopt;

    char address[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &source.sin_addr, address, sizeof address))
        return std::nullopt;
    const QByteArray payload(buffer, static_cast<qsizetype>(std::min<ssize_t>(length, receiveBufferSize)));
    qCDebug(discoveryLog) << "announcement from" << address << "of" << length << "bytes:" << payload;
    if (length > receiveBufferSize) {
        qCDebug(discoveryLog) << "ignored: larger than" << receiveBufferSize << "bytes";
        return std::nullopt;
    }
    if (!isDeviceAddress(source.sin_addr)) {
        qCDebug(discoveryLog) << "ignored: no module can have the address" << address;
        return std::nullopt;
    }
    return Datagram{payload, QString::fromLatin1(address)};
}

bool isKnown(const AnnouncementTable &table, const QString &ipAddress)
{
    return std::any_of(table.cbegin(), table.cend(),
                       [&](const AnnouncedDevice &device) { return device.ipAddress == ipAddress; });
}

bool allHeard(const AnnouncementTable &table, const QStringList &addresses)
{
    return std::all_of(addresses.cbegin(), addresses.cend(),
                       [&](const QString &address) { return isKnown(table, address); });
}

// Waits until a datagram is there or the time is up.
void waitForDatagram(const UdpSocket &socket, std::chrono::steady_clock::duration left)
{
    pollfd readable{socket.handle(), POLLIN, 0};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    ::poll(&readable, 1, static_cast<int>(std::clamp<long long>(milliseconds, 0, 60 * 60 * 1000)));
}
} // namespace

AnnouncementTable listenForAnnouncements()
{
    const ProtocolTiming wait = timing();
    AnnouncementTable table;

    const UdpSocket socket;
    if (!socket.isValid() || !socket.bindAnyAddress(wait.announcementPort) || !socket.makeNonBlocking())
        return table;

    // Repeats from known addresses cost no pause, so a sender that never stops
    // would otherwise keep the scan here forever.
    const auto deadline = std::chrono::steady_clock::now() + wait.emptyPollPause * wait.maxEmptyPolls
                          + wait.listenMargin;
    int emptyPolls = 0;
    while (table.size() < maxAnnouncedDevices && emptyPolls < wait.maxEmptyPolls
           && std::chrono::steady_clock::now() < deadline) {
        const std::optional<Datagram> datagram = receiveDatagram(socket);
        if (!datagram) {
            ++emptyPolls;
            pause(wait.emptyPollPause);
            continue;
        }
        if (isKnown(table, datagram->sourceAddress))
            continue;
        table.append({datagram->sourceAddress, announcementVersion(datagram->payload)});
    }
    return table;
}

ListenOutcome listenForAnnouncementsWithin(const ListenLimits &limits)
{
    ListenOutcome outcome;
    const UdpSocket socket;
    if (!socket.isValid() || !socket.bindAnyAddress(timing().announcementPort) || !socket.makeNonBlocking()) {
        outcome.setupError = errno != 0 ? errno : EINVAL;
        return outcome;
    }

    AnnouncementTable &table = outcome.table;
    const auto deadline = std::chrono::steady_clock::now() + limits.duration;
    while (table.size() < limits.maxDevices
           && (limits.stopWhenHeard.isEmpty() || !allHeard(table, limits.stopWhenHeard))) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        const std::optional<Datagram> datagram = receiveDatagram(socket);
        if (!datagram) {
            waitForDatagram(socket, left);
            continue;
        }
        if (!isKnown(table, datagram->sourceAddress))
            table.append({datagram->sourceAddress, announcementVersion(datagram->payload)});
    }
    return outcome;
}
