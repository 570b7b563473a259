// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"
#include "LoopbackSender.h"
#include "channel/CommandChannel.h"
#include "discovery/DeviceScan.h"
#include "discovery/MacAddressLookup.h"
#include "support/FakeOwner.h"
#include "support/TestTiming.h"
#include "channel/TextTable.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

using namespace Qt::StringLiterals;

// Runs scanDevices against simulated modules on loopback addresses. A test calls start first,
// which launches the simulator, picks a free UDP port and points the shortened timing at both
// ports. It then calls scan, which announces the chosen devices itself as soon as the listener is
// bound. The owner records what the scan did to the dialog, and the expectations read those
// records afterwards.
inline const QString fixtureTable = QStringLiteral(DISCOVERY_FIXTURES "/neighbour-table");

class ListCountingOwner : public FakeOwner {
public:
    // Counts list fills, which the final contents alone would not reveal.
    int fills = 0;
    void fillDeviceList(const DeviceTable &entries) override
    {
        ++fills;
        FakeOwner::fillDeviceList(entries);
    }
};

inline SimulatedDevice module(const QString &ip, const QString &mac, const QString &version = u"2.38.3"_s)
{
    SimulatedDevice device;
    device.ip = ip;
    device.mac = mac;
    device.version = version;
    device.announceIntervalMs = 0; // the test announces, once the scan listens
    return device;
}

// The mode goes in twice, as the displayed text and as the value, and the two must agree.
inline DeviceEntry row(const QString &name, const SimulatedDevice &device, AccessMode mode)
{
    return {name, device.ip, accessModeText(mode), device.version, mode};
}

// Simulated modules on 127.0.2.x, short timing, a fresh channel and a fake dialog.
class ScanFixture : public testing::Test {
protected:
    void start(const QList<SimulatedDevice> &devices)
    {
        QString error;
        // The simulator gets no announcement port here, because scan sends the datagrams.
        ASSERT_TRUE(simulator.start(devices, 0, 0, &error)) << error.toStdString();
        announcementPort = freeUdpPort();
        ASSERT_NE(announcementPort, 0);
        // The command port is known only once the simulator runs, so the timing is set after it.
        fast.emplace(simulator.commandPort(), announcementPort);
        fast->edit([](ProtocolTiming &t) { t.maxEmptyPolls = 40; });
    }

    // Scans on another thread; the devices announce in the given order once
    // the scan's listener has bound its port.
    void scan(const QList<SimulatedDevice> &announcing)
    {
        // Filled beforehand, so that finding it empty later proves that the scan cleared it.
        owner.password = u"remembered"_s;
        // The scan blocks while it listens, so it needs its own thread for this one to announce
        // meanwhile.
        auto scanning = std::async(std::launch::async, [&] { scanDevices(owner, channel, lookup); });
        // A datagram sent to an unbound port would be lost.
        const bool listening = waitUntilUdpPortBound(announcementPort, std::chrono::seconds(10));
        EXPECT_TRUE(listening);
        for (const SimulatedDevice &device : announcing) {
            // The text carries a version but no address, so each sender is made with its device's
            // own.
            const LoopbackSender sender(device.ip);
            EXPECT_TRUE(sender.send(announcementPort, "WiFly Ver " + device.version.toUtf8() + ", Build 4172"))
                << device.ip.toStdString();
        }
        // Waits for the scan to end and rethrows its exception, if there was one; only then may
        // the test read the owner.
        scanning.get();
    }

    void expectQuietScan() const
    {
        EXPECT_EQ(owner.listDeletions, 1);
        EXPECT_EQ(owner.selectedNameClears, 1);
        EXPECT_TRUE(owner.password.isEmpty());
        EXPECT_EQ(owner.passwordDialogs, 0);
        EXPECT_TRUE(owner.messages.isEmpty());
        EXPECT_FALSE(channel.isOpen());
    }

    void TearDown() override { simulator.stop(); }

    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fast;
    quint16 announcementPort = 0;
    CommandChannel channel;
    ListCountingOwner owner;
    MacAddressLookup lookup{{u"/bin/true"_s}, fixtureTable};
};
