// SPDX-License-Identifier: MIT
#include "ChannelModule.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/Logging.h"
#include "channel/Login.h"
#include "support/LogCapture.h"

#include <QRegularExpression>

#include <algorithm>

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

// Fragments of a secret long enough to give it away; the passwords share none
// with the other text of the log.
bool leaksPartOf(const QString &log, const QString &secret)
{
    constexpr qsizetype fragment = 3;
    for (qsizetype at = 0; at + fragment <= secret.size(); ++at)
        if (log.contains(secret.mid(at, fragment)))
            return true;
    return false;
}

TEST_F(ChannelLogTest, EchoesSplitOverReadsAreMaskedInEveryPiece)
{
    const QString device = u"Qz#kW!xJ"_s;
    const QString ftp = u"Vy%mH&uZ"_s;
    SimulatedDevice module;
    module.password = device;
    module.setReplies.insert(u"set ftp pass"_s, "set ftp pass " + ftp.toUtf8() + "\r\nAOK\r\n<4.00> ");
    // A later reply that echoes both, the device password first.
    module.replies.insert(u"show secrets"_s, "pass " + device.toUtf8() + " ftp " + ftp.toUtf8() + "\r\n<4.00> ");
    // Every reply in two halves, the second one read apart from the first: the
    // module's gap is longer than the pause before each acknowledgement poll.
    module.replyPieces = 2;
    {
        const ScopedFastTiming fast;
        module.pieceGapMs = static_cast<int>(timing().commandPause.count() * 8);
    }
    startModule(module);

    const LogCapture log(true);
    owner.passwordAnswers = {device};
    ASSERT_EQ(enterCommandMode(channel, owner, moduleIp, 0), ChannelStatus::Success);
    ASSERT_EQ(sendSetCommand(channel, u"set ftp pass "_s + ftp), ChannelStatus::Success);
    ASSERT_EQ(channel.sendCommand(u"show secrets"_s), ChannelStatus::Success);
    QByteArray shown;
    while (!shown.contains("<4.00>") && channel.receiveReply(1) == ChannelStatus::Success)
        shown += channel.replyText();
    // The protocol code saw the echoes whole and unmasked.
    ASSERT_TRUE(shown.contains(device.toUtf8()) && shown.contains(ftp.toUtf8())) << shown.constData();
    channel.closeConnection();

    const QStringList received = log.linesOf(u"tamsel.channel"_s).filter(QRegularExpression(u"^received "_s));
    const QString all = received.join(u'\n');
    // The echo did come in pieces: its start and its acknowledgement were read apart.
    ASSERT_TRUE(std::any_of(received.cbegin(), received.cend(), [](const QString &line) {
        return line.contains(u"set ftp pass"_s) && !line.contains(u"AOK"_s);
    })) << all.toStdString();
    EXPECT_FALSE(leaksPartOf(all, device)) << all.toStdString();
    EXPECT_FALSE(leaksPartOf(all, ftp)) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromLatin1(maskedSecret))) << all.toStdString();
}

TEST_F(ChannelLogTest, SwitchedOffLogsNothing)
{
    const LogCapture log(false);
    loginAndSetFtpPassword();
    EXPECT_EQ(log.lines(), QStringList());
}

} // namespace
