// SPDX-License-Identifier: MIT
#include "ChannelModule.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/Login.h"
#include "support/LogCapture.h"

using namespace Qt::StringLiterals;

namespace {

class ChannelLogTest : public ChannelModule {
protected:
    // A locked module that echoes the FTP password in its acknowledgement.
    void loginAndSetFtpPassword()
    {
        SimulatedDevice device;
        device.password = devicePassword;
        device.setReplies.insert(u"set ftp pass"_s, "set ftp pass " + ftpPassword.toUtf8() + "\r\nAOK\r\n<4.00> ");
        startModule(device);
        owner.passwordAnswers = {devicePassword};
        ASSERT_EQ(enterCommandMode(channel, owner, moduleIp, 0), ChannelStatus::Success);
        ASSERT_EQ(sendSetCommand(channel, u"set ftp pass "_s + ftpPassword), ChannelStatus::Success);
        channel.closeConnection();
    }

    const QString devicePassword = u"dev-Secret-1"_s;
    const QString ftpPassword = u"ftp-Secret-2"_s;
};

TEST_F(ChannelLogTest, SwitchedOnLogsConnectsLinesAndRepliesWithPasswordsMasked)
{
    const LogCapture log(true);
    loginAndSetFtpPassword();

    const QStringList lines = log.linesOf(u"tamsel.channel"_s);
    const QString all = lines.join(u'\n');
    const QString port = QString::number(simulator.commandPort());
    EXPECT_TRUE(lines.contains(u"connect to \"127.0.1.2:"_s + port + u'"')) << all.toStdString();
    EXPECT_TRUE(lines.contains(u"connected"_s)) << all.toStdString();
    // Replies and lines, bytes escaped: CR LF as \r\n, never raw.
    EXPECT_TRUE(lines.contains(u"received \"*HELLO*PASS?\""_s)) << all.toStdString();
    EXPECT_TRUE(lines.contains(u"send \"********\\r\\n\""_s)) << all.toStdString();
    EXPECT_TRUE(lines.contains(u"send \"$$$\\r\\n\""_s)) << all.toStdString();
    EXPECT_TRUE(lines.contains(u"send \"set ftp pass ********\\r\\n\""_s)) << all.toStdString();
    EXPECT_TRUE(lines.contains(u"received \"set ftp pass ********\\r\\nAOK\\r\\n<4.00> \""_s))
        << all.toStdString();
    EXPECT_FALSE(all.contains(u'\r') || all.contains(u"\n\n"_s));

    const QString everything = log.lines().join(u'\n');
    EXPECT_FALSE(everything.contains(devicePassword));
    EXPECT_FALSE(everything.contains(ftpPassword));
    // The module did get both passwords.
    EXPECT_TRUE(settledWire().contains(devicePassword.toUtf8() + "\r\n$$$\r\nset ftp pass " + ftpPassword.toUtf8()));
}

TEST_F(ChannelLogTest, SwitchedOffLogsNothing)
{
    const LogCapture log(false);
    loginAndSetFtpPassword();
    EXPECT_EQ(log.lines(), QStringList());
}

} // namespace
