// SPDX-License-Identifier: MIT
#include "ChannelModule.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/Login.h"

using namespace Qt::StringLiterals;

namespace {

// A module in command mode, reached through the ordinary login.
class CommandModeTest : public ChannelModule {
protected:
    // The simulator starts with the device's settings before the login runs against it. The login
    // itself puts "$$$" on the wire, so the expected wire contents below begin with that line. A
    // failing ASSERT here ends this helper but not the test that called it.
    void enterCommandModeOn(const SimulatedDevice &device)
    {
        startModule(device);
        ASSERT_EQ(enterCommandMode(channel, owner, moduleIp, 1), ChannelStatus::Success);
    }
};

struct SetCase {
    const char *name;
    QByteArray reply;  // the module's answer to the command, empty: silence
    int pieces;        // sent in this many pieces, far enough apart to be received one by one
    bool closes;       // the module closes the connection instead of answering
    // Running out of polls while data still comes gives NoAcknowledgement, which differs from the
    // TimedOut of a module that says nothing more.
    int polls;         // receives allowed
    int result;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures
// instead of the bytes of the struct.
void PrintTo(const SetCase &row, std::ostream *out)
{
    *out << row.name;
}

class SendSetCommandTest : public CommandModeTest, public testing::WithParamInterface<SetCase> {};

TEST_P(SendSetCommandTest, ReportsTheAcknowledgement)
{
    const SetCase &row = GetParam();
    const QString command = u"set ftp dir public"_s;
    SimulatedDevice device;
    device.setReplies.insert(command, row.reply);
    device.replyPieces = row.pieces;
    // The gap has to be long enough for each piece to be taken by a receive of its own; pieces
    // that ran together would use up fewer polls than the rows count on.
    device.pieceGapMs = 300;
    if (row.closes)
        device.closeAfter = command;
    enterCommandModeOn(device);
    // Set after the login, so the row's limit applies to the command under test.
    fastTiming->edit([&](ProtocolTiming &t) { t.settingsPolls = row.polls; });

    EXPECT_EQ(sendSetCommand(channel, command), row.result);

    // An answer, or data without a marker until the polls run out, leaves the channel open for
    // further commands. A time-out or a close by the module leaves it closed.
    const bool keepsConnection = row.result == ChannelStatus::Success
        || row.result == ChannelStatus::DeviceRefused || row.result == ChannelStatus::NoAcknowledgement;
    EXPECT_EQ(channel.isOpen(), keepsConnection);
    channel.closeConnection();
    // The command is on the wire exactly once whatever the outcome, so an unacknowledged command
    // is not sent again.
    EXPECT_EQ(settledWire(), "$$$\r\nset ftp dir public\r\n");
}

// AOK wins over ERR: in the same receive, even when it comes second. "abcdefAOK" in three pieces
// arrives as "abc", "def", "AOK", so five polls find the marker and two polls stop before it.
// "xxAOKx" in two pieces arrives as "xxA" and "OKx"; markers are looked for in each receive alone,
// so neither matches and the next wait times out.
const SetCase setCases[] = {
    {"acknowledged", "AOK\r\n<4.00> ", 1, false, 5, ChannelStatus::Success},
    {"refused", "ERR: Bad Args\r\n<4.00> ", 1, false, 5, ChannelStatus::DeviceRefused},
    {"both_markers_in_one_receive", "ERR: x\r\nAOK\r\n", 1, false, 5, ChannelStatus::Success},
    {"acknowledged_in_third_piece", "abcdefAOK", 3, false, 5, ChannelStatus::Success},
    {"third_piece_beyond_allowed_polls", "abcdefAOK", 3, false, 2, ChannelStatus::NoAcknowledgement},
    {"refused_in_second_piece", "abcdERR:", 2, false, 5, ChannelStatus::DeviceRefused},
    {"pieces_without_marker", "0123456789abcdef", 8, false, 5, ChannelStatus::NoAcknowledgement},
    {"marker_split_over_receives", "xxAOKx", 2, false, 5, ChannelStatus::TimedOut},
    {"lower_case_is_no_marker", "aok err:", 1, false, 5, ChannelStatus::TimedOut},
    {"silence", {}, 1, false, 5, ChannelStatus::TimedOut},
    {"module_closes", {}, 1, true, 5, ChannelStatus::ClosedByDevice},
};

INSTANTIATE_TEST_SUITE_P(Replies, SendSetCommandTest, testing::ValuesIn(setCases), caseName<SetCase>);

TEST_F(CommandModeTest, SetCommandTooLongToSendGivesTwoAndKeepsConnection)
{
    enterCommandModeOn({});
    // The line has 13 + 250 = 263 characters and is refused before a byte of it is sent, so the
    // wire holds the login's line alone.
    EXPECT_EQ(sendSetCommand(channel, u"set ftp pass "_s + QString(250, u'p')),
              ChannelStatus::SetSendFailed);
    EXPECT_TRUE(channel.isOpen());
    channel.closeConnection();
    EXPECT_EQ(settledWire(), "$$$\r\n");
}

struct IoCase {
    const char *name;
    std::function<void(SimulatedDevice &)> device;
    int result;
};

void PrintTo(const IoCase &row, std::ostream *out)
{
    *out << row.name;
}

class QueryIoStateTest : public CommandModeTest, public testing::WithParamInterface<IoCase> {};

TEST_P(QueryIoStateTest, ReportsBit0x200)
{
    SimulatedDevice device;
    GetParam().device(device);
    enterCommandModeOn(device);

    const int result = queryIoState(channel);

    EXPECT_EQ(result, GetParam().result);
    // SocketError here means a reply that came but could not be read as a value, so the connection
    // stays open, unlike after a time-out.
    const bool keepsConnection = result == ChannelStatus::IoBitSet
        || result == ChannelStatus::IoBitClear || result == ChannelStatus::SocketError;
    EXPECT_EQ(channel.isOpen(), keepsConnection);
    channel.closeConnection();
    EXPECT_EQ(settledWire(), "$$$\r\nshow io\r\n");
}

// Replaces the module's whole reply to "show io", so a row decides itself whether a line feed
// comes before the value.
void answer(SimulatedDevice &device, const QByteArray &reply)
{
    device.replies.insert(u"show io"_s, reply);
}

// 0x0a00 is 0x0800 + 0x0200, so the bit is set; the 0x0d00 in 0x8d08 is 0x0800 + 0x0400 + 0x0100,
// so it is clear. The value is looked for after the first line feed: with nothing behind it the
// bit counts as clear, while digits without a line feed before them are an error.
const IoCase ioCases[] = {
    {"bit_set", [](SimulatedDevice &d) { d.ioValue = 0x0a00; }, ChannelStatus::IoBitSet},
    {"bit_clear", [](SimulatedDevice &d) { d.ioValue = 0x8d08; }, ChannelStatus::IoBitClear},
    {"only_bit_0x200", [](SimulatedDevice &d) { d.ioValue = 0x0200; }, ChannelStatus::IoBitSet},
    {"all_but_bit_0x200", [](SimulatedDevice &d) { d.ioValue = 0xfdff; }, ChannelStatus::IoBitClear},
    {"ends_after_line_feed", [](SimulatedDevice &d) { answer(d, "show io\r\n"); }, ChannelStatus::IoBitClear},
    {"no_line_feed", [](SimulatedDevice &d) { answer(d, "show io 0a00"); }, ChannelStatus::SocketError},
    {"value_past_buffer", [](SimulatedDevice &d) { answer(d, QByteArray(2046, 'x') + "\n\r\n0a00"); },
     ChannelStatus::SocketError},
    {"silence", [](SimulatedDevice &d) { d.silentAfter = u"show io"_s; }, ChannelStatus::TimedOut},
    {"module_closes", [](SimulatedDevice &d) { d.closeAfter = u"show io"_s; }, ChannelStatus::ClosedByDevice},
};

INSTANTIATE_TEST_SUITE_P(Replies, QueryIoStateTest, testing::ValuesIn(ioCases), caseName<IoCase>);

} // namespace
