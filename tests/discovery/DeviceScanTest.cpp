// SPDX-License-Identifier: MIT
#include "ScanFixture.h"
#include "support/LogCapture.h"
#include "support/StalledListener.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {
// Scans simulated modules on loopback addresses and compares the resulting device list with the
// expected rows. A test first describes its devices, then `start` runs those that should answer,
// and `scan` is given the devices that announce themselves, in announcement order. The two lists
// may differ, which is how absent or unannounced devices are modelled. Afterwards the tests look
// at `owner` for the list and the number of times it was filled, and at `simulator` for the
// commands and connections each device received.
class DeviceScanTest : public ScanFixture {};

TEST_F(DeviceScanTest, ListsFourMixedDevicesInAnnouncementOrder)
{
    SimulatedDevice adHoc = module(u"127.0.2.21"_s, u"00:06:66:12:ab:cd"_s);
    // This value and 0x0200 below share the bit 0x0200, and for both devices the scan settles the
    // mode without asking for the wlan settings.
    adHoc.ioValue = 0x0A00;
    SimulatedDevice accessPoint = module(u"127.0.2.22"_s, u"00:06:66:12:AB:0F"_s, u"4.41"_s);
    accessPoint.ioValue = 0x0200;
    SimulatedDevice joinAdHoc = module(u"127.0.2.23"_s, u"00:06:66:00:00:01"_s);
    // The io value is left as the fixture sets it for this device, so its mode has to come from
    // the join setting.
    joinAdHoc.wlanJoin = u"4"_s;
    SimulatedDevice joinAccessPoint = module(u"127.0.2.24"_s, u"00:06:66:aa:bb:7e"_s, u"4.41"_s);
    joinAccessPoint.wlanJoin = u"7"_s;
    const SimulatedDevice fifth = module(u"127.0.2.25"_s, u"00:06:66:aa:bb:55"_s);
    start({adHoc, accessPoint, joinAdHoc, joinAccessPoint, fifth});

    // The announcement order differs from the order given to `start`, so the rows can match only
    // if the list follows the announcements.
    scan({joinAdHoc, adHoc, joinAccessPoint, accessPoint, fifth});

    const DeviceTable expected{row(u"Wifly-GSX-01"_s, joinAdHoc, AccessMode::AdHoc),
                               row(u"Wifly-GSX-cd"_s, adHoc, AccessMode::AdHoc),
                               row(u"Wifly-GSX-7e"_s, joinAccessPoint, AccessMode::AccessPoint),
                               row(u"Wifly-GSX-0F"_s, accessPoint, AccessMode::AccessPoint)};
    EXPECT_EQ(owner.list, expected);
    // The list is filled once for the whole scan, not once for each device.
    EXPECT_EQ(owner.fills, 1);
    expectQuietScan();

    // The exact command sequences matter: `get wlan` is an extra question, put only when the io
    // reply did not decide the mode.
    const QStringList bitSet{u"$$$"_s, u"get mac"_s, u"show io"_s};
    const QStringList bitClear = bitSet + QStringList{u"get wlan"_s};
    EXPECT_EQ(simulator.commands(adHoc.ip), bitSet);
    EXPECT_EQ(simulator.commands(accessPoint.ip), bitSet);
    EXPECT_EQ(simulator.commands(joinAdHoc.ip), bitClear);
    EXPECT_EQ(simulator.commands(joinAccessPoint.ip), bitClear);
    // The fifth announcement is past the limit of four, so that device is not even contacted.
    EXPECT_EQ(simulator.connections(fifth.ip), 0);
}

TEST_F(DeviceScanTest, UnreachableDevicesLeaveNoGap)
{
    const SimulatedDevice first = module(u"127.0.2.21"_s, u"00:06:66:12:ab:01"_s);
    SimulatedDevice refusing = module(u"127.0.2.22"_s, u"00:06:66:12:ab:02"_s);
    refusing.refuseConnections = true;
    const SimulatedDevice absent = module(u"127.0.2.26"_s, u"00:06:66:12:ab:06"_s); // nothing runs there
    const SimulatedDevice last = module(u"127.0.2.23"_s, u"00:06:66:12:ab:03"_s, u"4.41"_s);
    start({first, refusing, last});

    // Four devices are announced but two cannot be reached. The rows of the first and the last
    // must follow each other directly, with no empty row between them.
    scan({first, refusing, absent, last});

    const DeviceTable expected{row(u"Wifly-GSX-01"_s, first, AccessMode::Infrastructure),
                               row(u"Wifly-GSX-03"_s, last, AccessMode::Infrastructure)};
    EXPECT_EQ(owner.list, expected);
    EXPECT_EQ(owner.fills, 1);
    expectQuietScan();
}

// A device announced but switched off since: its handshake never completes.
// It costs the scan two connect waits (the dropped first connection and the
// real one) instead of the kernel's two minutes each, and the others are listed.
TEST_F(DeviceScanTest, DeviceThatNeverCompletesTheHandshakeCostsTwoConnectWaits)
{
    const SimulatedDevice first = module(u"127.0.2.21"_s, u"00:06:66:12:ab:01"_s);
    const SimulatedDevice stalled = module(u"127.0.2.29"_s, u"00:06:66:12:ab:09"_s);
    const SimulatedDevice last = module(u"127.0.2.23"_s, u"00:06:66:12:ab:03"_s, u"4.41"_s);
    start({first, last});
    // Short enough to keep the test quick, yet known exactly, so that the log text and the elapsed
    // time can both be checked: two waits come to about 800 ms.
    fast->edit([](ProtocolTiming &t) { t.connectWait = std::chrono::milliseconds(400); });
    // Needs the simulator's command port, so it comes after `start`. It has to outlive the scan
    // for the handshake to stay unanswered.
    const StalledListener switchedOff(stalled.ip, simulator.commandPort());
    ASSERT_TRUE(switchedOff.isReady());
    // Created before the scan, so that the connection attempts are captured.
    const LogCapture log(true);

    const auto started = std::chrono::steady_clock::now();
    scan({first, stalled, last});
    const auto took = std::chrono::steady_clock::now() - started;

    const DeviceTable expected{row(u"Wifly-GSX-01"_s, first, AccessMode::Infrastructure),
                               row(u"Wifly-GSX-03"_s, last, AccessMode::Infrastructure)};
    EXPECT_EQ(owner.list, expected);
    expectQuietScan();
    const QStringList channelLines = log.linesOf(u"tamsel.channel"_s);
    const QString connectLine = u"connect to \"%1:%2\""_s.arg(stalled.ip).arg(simulator.commandPort());
    // `count` compares whole lines, while `filter` below accepts the text anywhere in a line.
    EXPECT_EQ(channelLines.count(connectLine), 2);
    EXPECT_EQ(channelLines.filter(u"connect failed: no answer within 400 ms"_s).size(), 2);
    EXPECT_TRUE(tookConnectWaits(took, 2));
    // The device was heard and then dropped: its announcement is in the log although it has no
    // row.
    EXPECT_FALSE(log.linesOf(u"tamsel.discovery"_s).filter(u"announcement from 127.0.2.29 of"_s).isEmpty());
}

TEST_F(DeviceScanTest, PasswordLockedDeviceNamedFromNeighbourTable)
{
    // The fixture table lists 127.0.2.31 with a hardware address ending in "Af".
    SimulatedDevice listed = module(u"127.0.2.31"_s, u"00:06:66:31:5e:00"_s, u"4.41"_s);
    listed.password = u"pw"_s;
    // This address has no usable entry in the table, so the locked device gets no name and
    // therefore no row.
    SimulatedDevice unlisted = module(u"127.0.2.32"_s, u"00:06:66:31:5e:32"_s);
    unlisted.password = u"pw"_s;
    const SimulatedDevice open = module(u"127.0.2.21"_s, u"00:06:66:12:ab:cd"_s);
    start({listed, unlisted, open});
    const QTemporaryDir dir;
    const QString pings = dir.filePath(u"pings"_s);
    // With `sh -c`, the word after the script becomes `$0`, so "ping" is not among the recorded
    // arguments. `$*` puts one call's arguments on one line, and `>>` keeps the lines of both
    // calls.
    lookup = MacAddressLookup({u"/bin/sh"_s, u"-c"_s, u"printf '%s\\n' \"$*\" >> '%1'"_s.arg(pings), u"ping"_s},
                              fixtureTable);

    scan({listed, unlisted, open});

    const DeviceTable expected{row(u"Wifly-GSX-Af"_s, listed, AccessMode::PasswordLocked),
                               row(u"Wifly-GSX-cd"_s, open, AccessMode::Infrastructure)};
    EXPECT_EQ(owner.list, expected);
    expectQuietScan();
    // Nothing is typed into a prompt during a scan, and only locked devices are pinged.
    EXPECT_TRUE(simulator.commands(listed.ip).isEmpty());
    EXPECT_TRUE(simulator.commands(unlisted.ip).isEmpty());
    QFile pinged(pings);
    ASSERT_TRUE(pinged.open(QIODevice::ReadOnly));
    // One line for each locked device, in scan order. The open device's address is missing because
    // its name came from its own answer.
    EXPECT_EQ(pinged.readAll(), QByteArray("-n -c 1 -s 1 -W 1 127.0.2.31\n-n -c 1 -s 1 -W 1 127.0.2.32\n"));
}

TEST_F(DeviceScanTest, SilenceLeavesTheListEmpty)
{
    // The device is running but does not announce itself, so the scan must neither connect to it
    // nor fill the list.
    const SimulatedDevice quiet = module(u"127.0.2.21"_s, u"00:06:66:12:ab:cd"_s);
    start({quiet});

    scan({});

    EXPECT_TRUE(owner.list.isEmpty());
    EXPECT_EQ(owner.fills, 0);
    expectQuietScan();
    EXPECT_EQ(simulator.connections(quiet.ip), 0);
}

// One variation of a single device and the row it should give. `configure` changes the fixture's
// usual module before the simulator starts, so a case states just what differs.
struct SingleDeviceCase {
    const char *name;
    std::function<void(SimulatedDevice &)> configure;
    std::optional<QString> deviceName; // std::nullopt: no row
    AccessMode accessMode;             // Unknown: empty cell
};

void PrintTo(const SingleDeviceCase &c, std::ostream *out)
{
    *out << c.name;
}

// `DeviceScanTest` already brings in GoogleTest's `Test` base, so the parameter is added through
// `WithParamInterface`. `TestWithParam` would bring in that base a second time.
class SingleDeviceScanTest : public DeviceScanTest, public testing::WithParamInterface<SingleDeviceCase> {};

TEST_P(SingleDeviceScanTest, ListsRowAsTheDeviceAnswers)
{
    const SingleDeviceCase &c = GetParam();
    SimulatedDevice device = module(u"127.0.2.21"_s, u"00:06:66:12:ab:cd"_s);
    // Has to come before `start`, which is handed the device as it stands then.
    c.configure(device);
    start({device});

    scan({device});

    if (c.deviceName)
        EXPECT_EQ(owner.list, DeviceTable{row(*c.deviceName, device, c.accessMode)});
    else
        EXPECT_TRUE(owner.list.isEmpty());
    // A scan that finds no usable device does not fill the list at all, rather than filling it
    // with nothing.
    EXPECT_EQ(owner.fills, c.deviceName ? 1 : 0);
    expectQuietScan();
}

// Sets the raw bytes sent for one command. They include the echo and, where wanted, the prompt, so
// a case can end a reply at a chosen point.
void reply(SimulatedDevice &device, const QString &command, const QByteArray &bytes)
{
    device.replies.insert(command, bytes);
}

// The point of failure decides the outcome. Silence or a closed connection up to `get mac` gives
// no row, while the same at `show io` or `get wlan` keeps the named row with an unknown mode. An
// odd MAC reply still gives a row, with a name that lacks its suffix: "00:06:66:12:a" has 13
// characters and is too short to have one. Join values are compared whole, so "44" does not count
// as "4".
INSTANTIATE_TEST_SUITE_P(
    Answers, SingleDeviceScanTest,
    testing::Values(
        SingleDeviceCase{"MacReplyEndsAfterEcho", [](SimulatedDevice &d) { reply(d, u"get mac"_s, "get mac\r\n"); },
                         std::nullopt, AccessMode::Unknown},
        SingleDeviceCase{"MacReplyWithOtherTextFirst",
                         [](SimulatedDevice &d) { reply(d, u"get mac"_s, "ERR: ?-Cmd\r\n<4.00> "); },
                         u"Wifly-GSX-"_s, AccessMode::Infrastructure},
        SingleDeviceCase{"MacCaseKept", [](SimulatedDevice &d) { d.mac = u"00:06:66:12:AB:Cd"_s; },
                         u"Wifly-GSX-Cd"_s, AccessMode::Infrastructure},
        SingleDeviceCase{"ShortMacAddress", [](SimulatedDevice &d) { d.mac = u"00:06:66:12:a"_s; },
                         u"Wifly-GSX-"_s, AccessMode::Infrastructure},
        SingleDeviceCase{"MacUnanswered", [](SimulatedDevice &d) { d.silentAfter = u"get mac"_s; }, std::nullopt,
                         AccessMode::Unknown},
        SingleDeviceCase{"ClosesAtMac", [](SimulatedDevice &d) { d.closeAfter = u"get mac"_s; }, std::nullopt,
                         AccessMode::Unknown},
        SingleDeviceCase{"EscapeUnanswered", [](SimulatedDevice &d) { d.silentAfter = u"$$$"_s; }, std::nullopt,
                         AccessMode::Unknown},
        SingleDeviceCase{"IoUnanswered", [](SimulatedDevice &d) { d.silentAfter = u"show io"_s; },
                         u"Wifly-GSX-cd"_s, AccessMode::Unknown},
        SingleDeviceCase{"ClosesAtIo", [](SimulatedDevice &d) { d.closeAfter = u"show io"_s; }, u"Wifly-GSX-cd"_s,
                         AccessMode::Unknown},
        SingleDeviceCase{"WlanUnanswered", [](SimulatedDevice &d) { d.silentAfter = u"get wlan"_s; },
                         u"Wifly-GSX-cd"_s, AccessMode::Unknown},
        SingleDeviceCase{"ClosesAtWlan", [](SimulatedDevice &d) { d.closeAfter = u"get wlan"_s; },
                         u"Wifly-GSX-cd"_s, AccessMode::Unknown},
        SingleDeviceCase{"BitSetOnAdHocFirmware", [](SimulatedDevice &d) { d.ioValue = 0x0A00; },
                         u"Wifly-GSX-cd"_s, AccessMode::AdHoc},
        SingleDeviceCase{"BitSetOnSimilarFirmware",
                         [](SimulatedDevice &d) {
                             // The same io value as in the case before. Only the version differs,
                             // and the mode changes from ad hoc to access point, so a similar
                             // version number must not be taken for the ad hoc one.
                             d.ioValue = 0x0A00;
                             d.version = u"2.38.31"_s;
                         },
                         u"Wifly-GSX-cd"_s, AccessMode::AccessPoint},
        SingleDeviceCase{"JoinFour", [](SimulatedDevice &d) { d.wlanJoin = u"4"_s; }, u"Wifly-GSX-cd"_s,
                         AccessMode::AdHoc},
        SingleDeviceCase{"JoinSeven", [](SimulatedDevice &d) { d.wlanJoin = u"7"_s; }, u"Wifly-GSX-cd"_s,
                         AccessMode::AccessPoint},
        SingleDeviceCase{"JoinOne", [](SimulatedDevice &d) { d.wlanJoin = u"1"_s; }, u"Wifly-GSX-cd"_s,
                         AccessMode::Infrastructure},
        SingleDeviceCase{"JoinNotExactlyFour", [](SimulatedDevice &d) { d.wlanJoin = u"44"_s; },
                         u"Wifly-GSX-cd"_s, AccessMode::Infrastructure},
        SingleDeviceCase{"NoJoinLine",
                         [](SimulatedDevice &d) { reply(d, u"get wlan"_s, "get wlan\r\nSSID=home\r\n<4.00> "); },
                         u"Wifly-GSX-cd"_s, AccessMode::Infrastructure}),
    [](const testing::TestParamInfo<SingleDeviceCase> &testCase) { return std::string(testCase.param.name); });
} // namespace
