// SPDX-License-Identifier: MIT
#include "UpdateModule.h"

#include "channel/TextId.h"
#include "support/LogCapture.h"
#include "update/FirmwareUpdate.h"

using namespace Qt::StringLiterals;

namespace {

// Runs whole firmware updates against the simulated module while a LogCapture records, and
// compares the captured lines with what the update did. One test expects an exact stage list and a
// masked password, the other expects silence.
class UpdateLogTest : public UpdateModule {};

TEST_F(UpdateLogTest, SwitchedOnNotesTheStagesAndMasksTheFtpPassword)
{
    SimulatedDevice device;
    device.ftpUpdateOk = false; // three attempts
    startModule(device);
    const LogCapture log(true);

    runFirmwareUpdate(owner, channel, settings);

    const QStringList expectedStages{
        u"internet access check of \"127.0.3.2\""_s,
        u"the device reaches the internet"_s,
        u"listing the stored images"_s,
        u"no stored image: downloading \"wifly3-400.img\""_s,
        u"download attempt 1"_s,
        u"the answer holds no \"UPDATE OK\""_s,
        u"download attempt 2"_s,
        u"the answer holds no \"UPDATE OK\""_s,
        u"download attempt 3"_s,
        u"the answer holds no \"UPDATE OK\""_s,
        u"update failed: update-failed"_s,
    };
    // Whole-list equality fixes order and count, so an added, dropped or reworded stage line fails
    // here.
    EXPECT_EQ(log.linesOf(u"tamsel.update"_s), expectedStages);
    const QStringList channelLines = log.linesOf(u"tamsel.channel"_s);
    EXPECT_TRUE(channelLines.contains(u"send \"set ftp pass ********\\r\\n\""_s))
        << channelLines.join(u'\n').toStdString();
    // Searches the captured lines of both categories, not just the channel's.
    EXPECT_FALSE(log.lines().join(u'\n').contains(settings.firmwareServerPassword));
    // The device must still receive the real password: the mask belongs to the log text, not to
    // the command sent.
    EXPECT_TRUE(commandsOnceAtLeast(1).contains(u"set ftp pass "_s + settings.firmwareServerPassword));
}

TEST_F(UpdateLogTest, SwitchedOffLogsNothing)
{
    startModule({});
    const LogCapture log(false);
    runFirmwareUpdate(owner, channel, settings);
    // Shows that the update ran to success, so the empty log below cannot come from an update that
    // never started.
    EXPECT_EQ(owner.messages, QList<int>{TextId::UpdateSucceeded});
    EXPECT_EQ(log.lines(), QStringList());
}

} // namespace
