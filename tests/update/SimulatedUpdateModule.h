#pragma once

#include "DeviceSimulator.h"
#include "channel/CommandChannel.h"
#include "channel/ProtocolTiming.h"
#include "support/FakeOwner.h"
#include "support/GTestNames.h"
#include "support/TestTiming.h"
#include "channel/TextTable.h"
#include "update/FirmwareSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

// One simulated module on 127.0.3.2 with short protocol timing pointed at its
// command port, a fresh channel, a fake dialog set up for an update of an
// infrastructure-mode device, and settings that name harmless test values.
class SimulatedUpdateModule : public testing::Test {
protected:
    static inline const QString moduleIp = QStringLiteral("127.0.3.2");

    SimulatedUpdateModule()
    {
        owner.updateIp = moduleIp;
        owner.updateMode = loadText(TextId::Infrastructure); // "Infrastructure"
        settings.firmwareServerHost = QStringLiteral("ftp.example.net");
        settings.firmwareServerPassword = QStringLiteral("test-only-pass");
        settings.reachabilityHost = QStringLiteral("ping.example.net");
    }

    void startModule(SimulatedDevice device)
    {
        device.ip = moduleIp;
        device.announceIntervalMs = 0;
        QString error;
        ASSERT_TRUE(simulator.start({device}, 0, 0, &error)) << error.toStdString();
        fastTiming.emplace(simulator.commandPort());
    }

    // The simulator records on its own thread: after the client is done,
    // give it (boundedly) the time to take in what is still under way.
    QStringList commandsOnceAtLeast(qsizetype count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (simulator.commands(moduleIp).size() < count && std::chrono::steady_clock::now() < deadline)
            pause(std::chrono::milliseconds(5));
        pause(std::chrono::milliseconds(50)); // room for a line that should not be there
        return simulator.commands(moduleIp);
    }

    void TearDown() override
    {
        channel.closeConnection();
        simulator.stop();
    }

    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fastTiming;
    CommandChannel channel;
    FakeOwner owner;
    FirmwareSettings settings;
};

