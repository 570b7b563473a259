// SPDX-License-Identifier: MIT
#include "AnnouncementPolls.h"

#include "channel/ProtocolTiming.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

namespace {
std::atomic<int> emptyPolls{0};
std::atomic<int> datagrams{0};

bool isAnnouncementSocket(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0 && local.sin_family == AF_INET
           && ntohs(local.sin_port) == timing().announcementPort;
}
} // namespace

extern "C" ssize_t __real_recvfrom(int fd, void *buffer, size_t size, int flags, sockaddr *from,
                                   socklen_t *fromLength);

// Linked in place of recvfrom for every caller in the benchmark.
extern "C" ssize_t __wrap_recvfrom(int fd, void *buffer, size_t size, int flags, sockaddr *from,
                                   socklen_t *fromLength)
{
    const ssize_t length = __real_recvfrom(fd, buffer, size, flags, from, fromLength);
    if (isAnnouncementSocket(fd)) {
        // The same rule as the listener's: nothing, an empty datagram, an
        // error or a datagram too large for the buffer is an empty poll.
        if (length <= 0 || static_cast<size_t>(length) > size)
            ++emptyPolls;
        else
            ++datagrams;
    }
    return length;
}

namespace AnnouncementPolls {
void reset()
{
    emptyPolls = 0;
    datagrams = 0;
}

int empty()
{
    return emptyPolls;
}

int received()
{
    return datagrams;
}
} // namespace AnnouncementPolls
