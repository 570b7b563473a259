// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"
#include "channel/TextId.h"
#include "Watchdog.h"
#include "channel/CommandChannel.h"
#include "channel/DeviceEntry.h"
#include "discovery/MacAddressLookup.h"
#include "support/FakeOwner.h"
#include "support/FreePort.h"
#include "support/GTestNames.h"
#include "support/TestTiming.h"
#include "update/FirmwareSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

// A healthy module on 127.0.7.<host> that announces itself every 20 ms; its
// MAC address ends in the host number written in hexadecimal.
SimulatedDevice faultModule(int host);

// Number of descriptors the process holds open.
int openDescriptorCount();

// Misbehaving modules on 127.0.7.x with short protocol timing, a fresh channel,
// a fake dialog and settings with harmless test values. Every operation runs
// under a watchdog; afterwards the channel must be closed, and once the
// simulator has stopped the process holds no more descriptors than before.
class FaultFixture : public testing::Test {
protected:
    FaultFixture();
    void SetUp() override;
    void TearDown() override;

    // Plays the modules; they announce to the port the scan listens on.
    void start(const QList<SimulatedDevice> &devices);

    DeviceTable scan();
    // Updates the device at ip as if its row showed that access mode.
    void update(const QString &ip, AccessMode mode = AccessMode::Infrastructure);
    int toggleLed(const QString &ip);

    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fast;
    CommandChannel channel;
    FakeOwner owner;
    FirmwareSettings settings;
    MacAddressLookup lookup;

private:
    int descriptorsBefore = 0;
};

DeviceEntry expectedRow(const SimulatedDevice &device, const QString &suffix, AccessMode mode);

void PrintTo(const DeviceEntry &row, std::ostream *out);
