// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ProtocolTiming.h"
#include "support/Eventually.h"
#include "support/FakeOwner.h"
#include "support/GTestNames.h"
#include "support/TestTiming.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

// One simulated module on the test area's own loopback address (see
// tests/README.md), short protocol timing pointed at its command port, a fresh
// channel and a fake dialog. Each area derives its fixture and names the address.
class SimulatedModule : public testing::Test {
protected:
    explicit SimulatedModule(QString ip) : moduleIp(std::move(ip)) {}

    // Starts the module; a test whose module cannot start fails at once.
    void startModule(SimulatedDevice device)
    {
        device.ip = moduleIp;
        device.announceIntervalMs = 0;
        QString error;
        ASSERT_TRUE(simulator.start({device}, 0, 0, &error)) << error.toStdString();
        fastTiming.emplace(simulator.commandPort());
    }

    QByteArray wire() const { return simulator.receivedBytes(moduleIp); }

    // Everything the module has received so far. A last connection of its own
    // sends a marker line; once the module has recorded that, it has recorded
    // every byte sent before it, too. The marker is not part of the result.
    QByteArray settledWire()
    {
        const QByteArray marker = "end of test\r\n";
        CommandChannel probe;
        if (probe.openConnection(moduleIp) != ChannelStatus::Success
            || probe.sendCommand(QStringLiteral("end of test")) != ChannelStatus::Success) {
            ADD_FAILURE() << "the module cannot be reached for the marker line";
            return wire();
        }
        probe.closeConnection();
        if (!eventually([&] { return wire().endsWith(marker); }))
            ADD_FAILURE() << "the module never recorded the marker line";
        return wire().chopped(marker.size());
    }

    // The command lines the module has recorded once at least count of them
    // are in (or a bound has passed), after a little room for a line that
    // should not be there.
    QStringList commandsOnceAtLeast(qsizetype count) const
    {
        eventually([&] { return simulator.commands(moduleIp).size() >= count; });
        pause(std::chrono::milliseconds(50));
        return simulator.commands(moduleIp);
    }

    void TearDown() override
    {
        channel.closeConnection();
        simulator.stop();
    }

    const QString moduleIp;
    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fastTiming;
    CommandChannel channel;
    FakeOwner owner;
};
