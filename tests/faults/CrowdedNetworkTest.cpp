// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include "channel/ProtocolTiming.h"
#include "discovery/AnnouncementListener.h"

#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

// Puts more devices on the network than a scan accepts, or lets devices send without pause, and
// checks that discovery still ends and keeps at most four. One test calls the listener directly
// and measures its time and its table. The other runs a whole scan and also checks that devices
// left out of the list were never connected to. Both build their devices with crowd from the same
// cases.
struct CrowdCase {
    const char *name;
    int devices;
    bool flood; // one datagram a millisecond from each device
};

void PrintTo(const CrowdCase &c, std::ostream *out)
{
    *out << c.name;
}

class CrowdedNetworkTest : public FaultFixture, public testing::WithParamInterface<CrowdCase> {
protected:
    QList<SimulatedDevice> crowd() const
    {
        QList<SimulatedDevice> devices;
        for (int i = 0; i < GetParam().devices; ++i) {
            SimulatedDevice device = faultModule(10 + i);
            device.flood = GetParam().flood;
            devices.append(device);
        }
        return devices;
    }
};

TEST_P(CrowdedNetworkTest, ListenerEndsWithinItsBoundAndKeepsAtMostFourDevices)
{
    const QList<SimulatedDevice> devices = crowd();
    start(devices);
    const ProtocolTiming &t = timing();
    // The longest run of empty polls plus the listener's margin; a steady flood must not stretch
    // it.
    const auto bound = t.emptyPollPause * t.maxEmptyPolls + t.listenMargin;

    const auto begin = std::chrono::steady_clock::now();
    const AnnouncementTable heard = listenForAnnouncements();
    const auto took = std::chrono::steady_clock::now() - begin;

    // Generous slack for a loaded machine; a listener that never ends is the fault.
    EXPECT_LT(took, bound + std::chrono::seconds(5));
    // Six devices give min(6, 4) = 4 entries, and a single flooding device gives one however many
    // datagrams it sends.
    EXPECT_EQ(heard.size(), std::min(GetParam().devices, 4));
    // A set drops duplicates, so equal sizes below mean that each address was recorded once.
    QSet<QString> addresses;
    for (const AnnouncedDevice &device : heard) {
        addresses.insert(device.ipAddress);
        EXPECT_EQ(device.version, u"2.38.3"_s) << device.ipAddress.toStdString();
    }
    EXPECT_EQ(addresses.size(), heard.size()) << "an address was recorded twice";
}

TEST_P(CrowdedNetworkTest, ScanListsAtMostFourDevicesAndContactsNoOther)
{
    const QList<SimulatedDevice> devices = crowd();
    start(devices);

    const DeviceTable rows = scan();

    ASSERT_EQ(rows.size(), std::min(GetParam().devices, 4));
    QSet<QString> listed;
    for (const DeviceEntry &row : rows) {
        // Which four devices are listed depends on arrival, so each row is matched by address
        // rather than by position.
        const auto device = std::find_if(devices.cbegin(), devices.cend(),
                                         [&](const SimulatedDevice &d) { return d.ip == row.ipAddress; });
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(device, devices.cend()) << row.ipAddress.toStdString();
        EXPECT_EQ(row, expectedRow(*device, device->mac.right(2), AccessMode::Infrastructure));
        listed.insert(row.ipAddress);
    }
    for (const SimulatedDevice &device : devices) {
        if (!listed.contains(device.ip)) {
            EXPECT_EQ(simulator.connections(device.ip), 0) << device.ip.toStdString();
        }
    }
    EXPECT_TRUE(owner.messages.isEmpty());
}

const CrowdCase crowdCases[] = {
    {"flood_from_one_address", 1, true},
    {"flood_from_six_addresses", 6, true},
    {"six_devices_announcing", 6, false},
};

INSTANTIATE_TEST_SUITE_P(Crowds, CrowdedNetworkTest, testing::ValuesIn(crowdCases), caseName<CrowdCase>);

} // namespace
