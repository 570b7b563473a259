// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include "channel/TextTable.h"

namespace {

// One whole scan, then an update of every listed device: the run that
// scripts/valgrind checks for memory errors and leaks.
using FullRunTest = FaultFixture;

TEST_F(FullRunTest, ScanThenUpdateEveryListedDevice)
{
    SimulatedDevice downloads = faultModule(60);
    SimulatedDevice bootsStoredImage = faultModule(61);
    bootsStoredImage.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    SimulatedDevice locked = faultModule(0x41); // in the neighbour table fixture
    locked.password = u"secret"_s;
    start({downloads, bootsStoredImage, locked});

    const DeviceTable rows = scan();

    ASSERT_EQ(rows.size(), 3);
    owner.passwordAnswers = {u"secret"_s};
    for (const DeviceEntry &row : rows)
        update(row.ipAddress, row.accessModeValue);
    EXPECT_EQ(owner.messages, QList<int>(3, TextId::UpdateSucceeded));
    EXPECT_EQ(owner.passwordDialogs, 1);
    EXPECT_TRUE(simulator.commands(downloads.ip).contains(u"ftp update"_s));
    EXPECT_TRUE(simulator.commands(bootsStoredImage.ip).contains(u"boot image 12"_s));
}

} // namespace
