// SPDX-License-Identifier: MIT
#include "UpdateModule.h"

#include "channel/TextId.h"
#include "support/StalledListener.h"
#include "update/FirmwareUpdate.h"

using namespace Qt::StringLiterals;

namespace {

class StalledDeviceTest : public UpdateModule {};

// A device switched off since the scan: the update takes its usual failure
// path for a failed login once the two connect waits are over.
TEST_F(StalledDeviceTest, UpdateEndsWithReadFailure)
{
    const QString stalledIp = u"127.0.3.9"_s;
    startModule({});
    fastTiming->edit([](ProtocolTiming &t) { t.connectWait = std::chrono::milliseconds(300); });
    const StalledListener stalled(stalledIp, simulator.commandPort());
    ASSERT_TRUE(stalled.isReady());
    owner.updateIp = stalledIp;

    const auto started = std::chrono::steady_clock::now();
    runFirmwareUpdate(owner, channel, settings);
    EXPECT_TRUE(tookConnectWaits(std::chrono::steady_clock::now() - started, 2));
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(owner.messages, QList<int>{TextId::ReadFailed});
    EXPECT_TRUE(owner.progress.isEmpty());
    EXPECT_EQ(simulator.connections(moduleIp), 0);
}

} // namespace
