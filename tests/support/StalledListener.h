// SPDX-License-Identifier: MIT
#pragma once

#include "channel/ProtocolTiming.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

// A command port whose TCP handshake never completes, like a module switched
// off after announcing: a listening socket with a backlog of 0 whose accept
// queue is already full, so the kernel drops every further SYN unanswered.
// Loopback addresses only.
class StalledListener {
public:
    StalledListener(const QString &ip, quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr) != 1
            || (ntohl(address.sin_addr.s_addr) >> 24) != 127)
            return;
        const auto *target = reinterpret_cast<const sockaddr *>(&address);
        const int reuse = 1;
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ready = listener >= 0 && filler >= 0
                && ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0
                && ::bind(listener, target, sizeof address) == 0 && ::listen(listener, 0) == 0
                && ::connect(filler, target, sizeof address) == 0; // takes the one place, never accepted
    }
    ~StalledListener()
    {
        for (const int fd : {filler, listener})
            if (fd >= 0)
                ::close(fd);
    }
    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;

    bool isReady() const { return ready; }

private:
    int listener = -1;
    int filler = -1;
    bool ready = false;
};

// What talking to a stalled device cost: the given number of connect waits at
// least (so the handshake really hung), and far less than the kernel's own
// connect time-out of about two minutes that each wait stands in for.
inline testing::AssertionResult tookConnectWaits(std::chrono::steady_clock::duration took, int waits)
{
    using namespace std::chrono;
    const auto least = waits * timing().connectWait;
    const auto most = least + seconds(30);
    if (took >= least && took < most)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "took " << duration_cast<milliseconds>(took).count() << " ms, expected "
                                       << least.count() << " ms to " << duration_cast<milliseconds>(most).count()
                                       << " ms";
}
