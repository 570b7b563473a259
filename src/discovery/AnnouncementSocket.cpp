// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementSocket.h"

#include "channel/DeviceAddress.h"
#include "channel/Logging.h"
#include "channel/ProtocolTiming.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// Receives announcement datagrams on a non-blocking UDP socket bound to every local IPv4 address.
// open() comes first and sets the descriptor that receive() and waitForDatagram() share; the
// destructor closes it. receive() hands on only a datagram that fits the buffer and comes from an
// address isDeviceAddress accepts. waitForDatagram() sleeps until there is something to read and
// leaves the reading to receive().
constexpr int receiveBufferSize = 2048;
}

AnnouncementSocket::AnnouncementSocket() = default;

AnnouncementSocket::~AnnouncementSocket()
{
    if (descriptor >= 0) {
        ::shutdown(descriptor, SHUT_RDWR);
        ::close(descriptor);
    }
}

int AnnouncementSocket::open()
{
    descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (descriptor < 0)
        return errno != 0 ? errno : EINVAL;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(timing().announcementPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        // Saved before close() can overwrite errno; EINVAL stands in for 0, which callers take as
        // success.
        const int error = errno != 0 ? errno : EINVAL;
        ::close(descriptor);
        // Keeps the destructor from closing the same number again, which may by then belong to
        // another open file.
        descriptor = -1;
        return error;
    }
    return 0;
}

std::optional<AnnouncementSocket::Datagram> AnnouncementSocket::receive() const
{
    char buffer[receiveBufferSize];
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    // MSG_TRUNC makes recvfrom report the datagram's real length.
    const ssize_t length = ::recvfrom(descriptor, buffer, sizeof buffer, MSG_TRUNC,
                                      reinterpret_cast<sockaddr *>(&source), &sourceLength);
    if (length <= 0 || source.sin_family != AF_INET)
        return std::nullopt;

    char address[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &source.sin_addr, address, sizeof address))
        return std::nullopt;
    // length can exceed what was stored, so the copy is capped: of a 3000-byte datagram the first
    // 2048 bytes are logged before it is refused below.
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

void AnnouncementSocket::waitForDatagram(std::chrono::steady_clock::duration left) const
{
    pollfd readable{descriptor, POLLIN, 0};
    // Rounded up, since 0.4 ms cut to 0 would make the caller's loop spin until its deadline. The
    // clamp keeps the value within int and a single wait to an hour at most.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    ::poll(&readable, 1, static_cast<int>(std::clamp<long long>(milliseconds, 0, 60 * 60 * 1000)));
}
