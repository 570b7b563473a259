// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include <functional>

namespace {

// Bytes that are no text in the locale's character set (UTF-8 here): each
// becomes one replacement character where it is shown, and nothing around it
// is lost.
struct InvalidCase {
    const char *name;
    // Changes the healthy module before it starts, either its announcement or one of its replies.
    std::function<void(SimulatedDevice &)> misbehave;
    // Stated separately because a replaced announcement leaves device.version untouched, and
    // expectedRow copies that field.
    QString version;
    QString suffix;
    AccessMode accessMode;
};

void PrintTo(const InvalidCase &c, std::ostream *out)
{
    *out << c.name;
}

class InvalidCharacterScanTest : public FaultFixture, public testing::WithParamInterface<InvalidCase> {};

// The whole row is compared, so damage in one reply must not spoil fields read from others.
TEST_P(InvalidCharacterScanTest, RowKeepsWhatIsReadable)
{
    const InvalidCase &c = GetParam();
    SimulatedDevice device = faultModule(30);
    c.misbehave(device);
    start({device});

    const DeviceTable rows = scan();

    ASSERT_EQ(rows.size(), 1);
    DeviceEntry expected = expectedRow(device, c.suffix, c.accessMode);
    expected.version = c.version;
    EXPECT_EQ(rows.first(), expected);
}

// Host 30 is 1e in hexadecimal, hence that suffix wherever the MAC reply is left intact. The
// suffix is two bytes long: of the three bytes e6 97 a5 only e6 97 are kept, and each shows as one
// U+FFFD. A Join value of 7 reads as an access point, whereas the lone byte 80 falls back to
// infrastructure.
const InvalidCase invalidCases[] = {
    {"announcement_around_the_version",
     [](SimulatedDevice &d) { d.announcement = "\xff\xfe\x80 WiFly Ver 2.38.3,\xc0\xaf\xed\xa0\x80"; }, u"2.38.3"_s,
     u"1e"_s, AccessMode::Infrastructure},
    // A version that is not "2.38.3": with the hardware bit set, an access point.
    {"announcement_in_the_version",
     [](SimulatedDevice &d) {
         // Both bytes begin an unfinished three-byte character, so two replacements are expected.
         // The comma also ends the hexadecimal escape, which would otherwise take in the B of
         // Build.
         d.announcement = "WiFly Ver \xe3\x81,Build 4172";
         d.ioValue = 0x0a00;
     },
     u"\ufffd\ufffd"_s, u"1e"_s, AccessMode::AccessPoint},
    {"mac_suffix",
     [](SimulatedDevice &d) { d.replies[u"get mac"_s] = "get mac\r\n\r\nMac Addr=00:06:66:12:ab:\xff\xfe\r\n<4.00> "; },
     u"2.38.3"_s, u"\ufffd\ufffd"_s, AccessMode::Infrastructure},
    // The suffix ends inside a three-byte character.
    {"mac_suffix_cut_inside_a_character",
     [](SimulatedDevice &d) { d.replies[u"get mac"_s] = "get mac\r\n\r\nMac Addr=00:06:66:12:ab:\xe6\x97\xa5\r\n"; },
     u"2.38.3"_s, u"\ufffd\ufffd"_s, AccessMode::Infrastructure},
    {"wlan_line_before_join",
     [](SimulatedDevice &d) { d.replies[u"get wlan"_s] = "get wlan\r\nSSID=\xff\xfe\xfd\r\nJoin=7\r\n<4.00> "; },
     u"2.38.3"_s, u"1e"_s, AccessMode::AccessPoint},
    {"wlan_join_value",
     [](SimulatedDevice &d) { d.replies[u"get wlan"_s] = "get wlan\r\nJoin=\x80\r\n<4.00> "; }, u"2.38.3"_s, u"1e"_s,
     AccessMode::Infrastructure},
};

INSTANTIATE_TEST_SUITE_P(Bytes, InvalidCharacterScanTest, testing::ValuesIn(invalidCases), caseName<InvalidCase>);

using InvalidCharacterUpdateTest = FaultFixture;

// Invalid bytes stand on the line before the image, between its number and name, and ahead of the
// prompt.
TEST_F(InvalidCharacterUpdateTest, ListingLinesAroundInvalidBytesStillNameTheImage)
{
    SimulatedDevice device = faultModule(31);
    device.listing = "ls\r\n\xff\xfe\x80\r\n 12 \xc0\xaf wifly-GSX-400.img\r\n\xe3\x81<4.00> ";
    start({device});

    update(device.ip);

    EXPECT_EQ(owner.messages, QList<int>{TextId::UpdateSucceeded});
    // The 12 in this command shows that the number was read from the start of the damaged line.
    EXPECT_TRUE(simulator.commands(device.ip).contains(u"boot image 12"_s));
}

} // namespace
