// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include "channel/CommandChannel.h"

namespace {

// head, then filler, then tail: exactly one full reply buffer, no zero byte.
QByteArray fullBuffer(const QByteArray &head, char filler, const QByteArray &tail)
{
    const qsizetype fill = CommandChannel::ReplyBufferSize - head.size() - tail.size();
    return head + QByteArray(fill, filler) + tail;
}

// Replies that fill the whole buffer during a scan; the row shows what was read.
struct ScanCase {
    const char *name;
    QString line;
    QByteArray reply;
    QString suffix;
    AccessMode accessMode; // Unknown: empty
};

void PrintTo(const ScanCase &c, std::ostream *out)
{
    *out << c.name;
}

class FullBufferScanTest : public FaultFixture, public testing::WithParamInterface<ScanCase> {};

TEST_P(FullBufferScanTest, RowReadsTheWholeBufferAndNothingBeyond)
{
    const ScanCase &c = GetParam();
    ASSERT_EQ(c.reply.size(), CommandChannel::ReplyBufferSize);
    SimulatedDevice device = faultModule(20);
    device.mac = u"00:06:66:12:ab:cd"_s;
    device.replies[c.line] = c.reply;
    start({device});

    const DeviceTable rows = scan();

    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first(), expectedRow(device, c.suffix, c.accessMode));
    EXPECT_TRUE(owner.messages.isEmpty());
}

const ScanCase scanCases[] = {
    // The address runs on to the buffer's end: 19 characters are kept.
    {"mac_address_runs_to_the_end", u"get mac"_s, fullBuffer("get mac\r\n\r\nMac Addr=00:06:66:12:ab:cd", 'f', {}),
     u"cd"_s, AccessMode::Infrastructure},
    {"mac_reply_without_pattern", u"get mac"_s, fullBuffer({}, 'x', {}), {}, AccessMode::Infrastructure},
    // The value lies in the last four bytes of the buffer.
    {"io_value_in_the_last_bytes", u"show io"_s, fullBuffer({}, 'x', "\n\r\n0a00"), u"cd"_s, AccessMode::AdHoc},
    // The value's fourth byte would be the zero byte behind the buffer.
    {"io_value_ends_at_the_buffer_end", u"show io"_s, fullBuffer({}, 'x', "\n\r\na00"), u"cd"_s, AccessMode::AdHoc},
    // The value would reach past the buffer: no I/O state, no access mode.
    {"io_line_feed_too_late", u"show io"_s, fullBuffer({}, 'x', "\n0a"), u"cd"_s, AccessMode::Unknown},
    {"io_reply_without_line_feed", u"show io"_s, fullBuffer({}, '0', {}), u"cd"_s, AccessMode::Unknown},
    {"join_line_at_the_end", u"get wlan"_s, fullBuffer("get wlan", 'x', "\r\nJoin=4"), u"cd"_s, AccessMode::AdHoc},
    {"join_value_runs_to_the_end", u"get wlan"_s, fullBuffer("Join=", '7', {}), u"cd"_s, AccessMode::Infrastructure},
};

INSTANTIATE_TEST_SUITE_P(Replies, FullBufferScanTest, testing::ValuesIn(scanCases), caseName<ScanCase>);

// Replies that fill the whole buffer during an update.
struct UpdateCase {
    const char *name;
    QString line;
    QByteArray reply;
    int message;
    QString sentAfterwards; // a line the module must receive after this reply; empty: none
    QString neverSent;      // a line the module must not receive; empty: none
};

void PrintTo(const UpdateCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray listingWithImage = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";

class FullBufferUpdateTest : public FaultFixture, public testing::WithParamInterface<UpdateCase> {};

TEST_P(FullBufferUpdateTest, UpdateReadsTheWholeBufferAndEndsWithOneMessage)
{
    const UpdateCase &c = GetParam();
    ASSERT_EQ(c.reply.size(), CommandChannel::ReplyBufferSize);
    SimulatedDevice device = faultModule(21);
    if (c.line.startsWith(u"boot image"))
        device.listing = listingWithImage;
    device.replies[c.line] = c.reply;
    start({device});

    update(device.ip);

    EXPECT_EQ(owner.messages, QList<int>{c.message});
    const QStringList commands = simulator.commands(device.ip);
    const qsizetype at = commands.indexOf(c.line);
    ASSERT_GE(at, 0);
    if (!c.sentAfterwards.isEmpty()) {
        EXPECT_TRUE(commands.mid(at + 1).contains(c.sentAfterwards)) << commands.join(u'|').toStdString();
    }
    if (!c.neverSent.isEmpty()) {
        EXPECT_FALSE(commands.contains(c.neverSent)) << commands.join(u'|').toStdString();
    }
}

const UpdateCase updateCases[] = {
    {"ping_answer_at_the_end", u"ping ping.example.net"_s, fullBuffer({}, 'x', "reply from"), TextId::UpdateSucceeded,
     u"ls"_s, {}},
    {"ping_reply_without_answer", u"ping ping.example.net"_s, fullBuffer({}, 'x', {}), TextId::NoInternetAccess, {}, u"ls"_s},
    {"image_line_at_the_end", u"ls"_s, fullBuffer("ls\r\n", 'x', "\r\n 42 wifly-GSX-400"), TextId::UpdateSucceeded,
     u"boot image 42"_s, u"ftp update"_s},
    {"listing_without_image", u"ls"_s, fullBuffer({}, 'x', {}), TextId::UpdateSucceeded, u"ftp update"_s, {}},
    {"boot_ok_at_the_end", u"boot image 12"_s, fullBuffer({}, 'x', "=OK"), TextId::UpdateSucceeded, {}, u"ftp update"_s},
    {"boot_reply_without_ok", u"boot image 12"_s, fullBuffer({}, 'x', {}), TextId::UpdateFailed, {}, u"ftp update"_s},
    {"update_ok_at_the_end", u"ftp update"_s, fullBuffer({}, 'x', "UPDATE OK"), TextId::UpdateSucceeded, {}, {}},
    {"update_reply_without_ok", u"ftp update"_s, fullBuffer({}, 'x', {}), TextId::UpdateFailed, u"ftp update"_s, {}},
    {"acknowledgement_at_the_end", u"set ftp dir tamselfirm"_s, fullBuffer({}, 'x', "AOK"), TextId::UpdateSucceeded,
     u"set ftp user download_user"_s, {}},
    {"settings_reply_without_acknowledgement", u"set dns backup ftp.example.net"_s, fullBuffer({}, 'x', {}),
     TextId::UpdateFailed, {}, u"set ftp port 21"_s},
};

INSTANTIATE_TEST_SUITE_P(Replies, FullBufferUpdateTest, testing::ValuesIn(updateCases), caseName<UpdateCase>);

} // namespace
