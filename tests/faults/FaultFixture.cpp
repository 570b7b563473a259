// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include "channel/LedToggle.h"
#include "channel/OutcomeWords.h"
#include "discovery/DeviceScan.h"
#include "channel/TextTable.h"
#include "update/FirmwareUpdate.h"

#include <chrono>
#include <filesystem>

namespace {
// Surrounds each fault test with the same sequence: count the open descriptors, start the modules,
// run operations under a watchdog of 60 seconds, then check that nothing stayed open. The
// simulator lives in the same process, so its descriptors count too.
constexpr std::chrono::seconds operationLimit{60};
}

SimulatedDevice faultModule(int host)
{
    SimulatedDevice device;
    device.ip = u"127.0.7.%1"_s.arg(host);
    device.mac = u"00:06:66:12:ab:%1"_s.arg(host, 2, 16, QLatin1Char('0'));
    device.announceIntervalMs = 20;
    return device;
}

// The iterator's own descriptor is counted as well, but equally in both counts, so it cancels out
// in the comparison.
int openDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

FaultFixture::FaultFixture() : lookup({}, QStringLiteral(FAULT_FIXTURES "/neighbour-table"))
{
    settings.firmwareServerHost = u"ftp.example.net"_s;
    settings.firmwareServerPassword = u"test-only-pass"_s;
    settings.reachabilityHost = u"ping.example.net"_s;
}

void FaultFixture::SetUp()
{
    descriptorsBefore = openDescriptorCount();
}

// Order matters: the channel is checked before it is closed, and the channel and simulator must
// have released their descriptors before the second count.
void FaultFixture::TearDown()
{
    EXPECT_FALSE(channel.isOpen()) << "the operation left its connection open";
    channel.closeConnection();
    simulator.stop();
    fast.reset();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "descriptors left open";
}

void FaultFixture::start(const QList<SimulatedDevice> &devices)
{
    // Chosen first because the simulator needs it to announce, while the timing below needs the
    // command port of the running simulator.
    const quint16 announcementPort = freeUdpPort();
    ASSERT_NE(announcementPort, 0);
    QString error;
    ASSERT_TRUE(simulator.start(devices, 0, announcementPort, &error)) << error.toStdString();
    fast.emplace(simulator.commandPort(), announcementPort);
}

DeviceTable FaultFixture::scan()
{
    const Watchdog watchdog("scan", operationLimit);
    scanDevices(owner, channel, lookup);
    return owner.list;
}

void FaultFixture::update(const QString &ip, AccessMode mode)
{
    owner.updateIp = ip;
    owner.updateMode = mode;
    const Watchdog watchdog("update", operationLimit);
    runFirmwareUpdate(owner, channel, settings);
}

int FaultFixture::toggleLed(const QString &ip)
{
    const Watchdog watchdog("LED toggle", operationLimit);
    // Without the leading colons the name would mean this member function, which takes different
    // arguments.
    return ::toggleLed(channel, owner, ip);
}

// An empty suffix leaves the bare name "Wifly-GSX-".
DeviceEntry expectedRow(const SimulatedDevice &device, const QString &suffix, AccessMode mode)
{
    return {u"Wifly-GSX-"_s + suffix, device.ip, accessModeText(mode), device.version, mode};
}

void PrintTo(const DeviceEntry &row, std::ostream *out)
{
    *out << '{' << row.name.toStdString() << ", " << row.ipAddress.toStdString() << ", "
         << row.accessMode.toStdString() << ", " << row.version.toStdString() << ", "
         << OutcomeWords::of(row.accessModeValue).toStdString() << '}';
}
