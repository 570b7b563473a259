// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What a plain client sees when the module drops the connection after "$$$".
struct EndingCase {
    const char *name;
    // Selects resetAfter when true and closeAfter when false.
    bool reset;
    // Zero is the end of the stream after a clean close; -1 is a failed receive.
    ssize_t received;
    int error; // errno after a failed receive
};

void PrintTo(const EndingCase &c, std::ostream *out)
{
    *out << c.name;
}

class SimulatorEndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(SimulatorEndingTest, ClientSeesCleanEndOrReset)
{
    SimulatedDevice device = faultModule(70);
    device.announceIntervalMs = 0;
    // With a greeting, the receive below would get its first byte instead of the ending.
    device.greeting.clear();
    (GetParam().reset ? device.resetAfter : device.closeAfter) = u"$$$"_s;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({device}, 0, 0, &error)) << error.toStdString();

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(simulator.commandPort());
    ::inet_pton(AF_INET, "127.0.7.70", &target.sin_addr);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&target), sizeof target), 0);
    // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
    // end the process.
    ASSERT_EQ(::send(client, "$$$\r\n", 5, MSG_NOSIGNAL), 5);

    pollfd readable{client, POLLIN, 0};
    // Waits at most ten seconds. A reset wakes it too, because poll reports errors and hang-ups
    // without being asked.
    ASSERT_EQ(::poll(&readable, 1, 10000), 1);
    char byte;
    errno = 0;
    const ssize_t received = ::recv(client, &byte, 1, 0);
    // Saved at once, since close may change errno.
    const int receiveError = errno;
    ::close(client);

    EXPECT_EQ(received, GetParam().received);
    // After a clean end errno says nothing, so it is compared only when the receive failed.
    if (received < 0) {
        EXPECT_EQ(receiveError, GetParam().error);
    }
}

const EndingCase endingCases[] = {
    {"close_after", false, 0, 0},
    {"reset_after", true, -1, ECONNRESET},
};

INSTANTIATE_TEST_SUITE_P(Endings, SimulatorEndingTest, testing::ValuesIn(endingCases), caseName<EndingCase>);

} // namespace
