// SPDX-License-Identifier: MIT
#include "channel/MacReply.h"

#include <gtest/gtest.h>

namespace {
// Checks how `parseMacReply` extracts the address from a device's reply and how `macSuffix` takes
// the name's ending from it. Three outcomes are told apart: an address, an empty address when the
// reply departs from the expected text, and `nullopt` when the reply ends before the address
// begins.
struct MacCase {
    const char *label;
    QByteArray reply;
    std::optional<QByteArray> address; // nullopt: the device yields no row
    QString suffix;
};

void PrintTo(const MacCase &c, std::ostream *out)
{
    *out << c.label;
}

class MacReplyTest : public testing::TestWithParam<MacCase> {};

TEST_P(MacReplyTest, ParsesLikeThePattern)
{
    const MacCase &c = GetParam();
    const std::optional<QByteArray> address = parseMacReply(c.reply);
    // Fatal, so that both optionals are known to hold a value once the early return below is
    // passed.
    ASSERT_EQ(address.has_value(), c.address.has_value());
    if (!address)
        return;
    EXPECT_EQ(*address, *c.address);
    EXPECT_EQ(macSuffix(*address), c.suffix);
}

// The suffix is the characters at positions 15 and 16, counted from 0: "0123456789abcdefghi" gives
// "fg", a 16-character address gives just "c", and a shorter one gives nothing. In the zero-byte
// case the length 36 is 9 + 1 + 9 + 17, so the address is in the buffer but lies past the byte
// that ends the reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, MacReplyTest,
    testing::Values(
        MacCase{"normal", "get mac\r\n\r\nMac Addr=00:06:66:12:ab:cd\r\n<2.38.3> ", "00:06:66:12:ab:cd",
                QStringLiteral("cd")},
        MacCase{"upper case kept", "get mac\r\nMac Addr=00:06:66:12:AB:Cd\r\n", "00:06:66:12:AB:Cd",
                QStringLiteral("Cd")},
        MacCase{"white space anywhere or nowhere", "get\tmac Mac\r\nAddr=  00:06:66:12:ab:ef", "00:06:66:12:ab:ef",
                QStringLiteral("ef")},
        MacCase{"no white space at all", "getmacMacAddr=00:06:66:12:ab:01", "00:06:66:12:ab:01",
                QStringLiteral("01")},
        MacCase{"ends after get mac", "get mac\r\n", std::nullopt, {}},
        MacCase{"ends before the address", "get mac\r\n\r\nMac Addr=  \r\n", std::nullopt, {}},
        MacCase{"ends inside the pattern", "get ma", std::nullopt, {}},
        MacCase{"empty reply", "", std::nullopt, {}},
        MacCase{"zero byte ends the reply", QByteArray("get mac\r\n\0Mac Addr=00:06:66:12:ab:cd", 36), std::nullopt,
                {}},
        MacCase{"other text first", "ERR: bad command\r\n", QByteArray(), QString()},
        MacCase{"case differs", "get mac\r\nMAC Addr=00:06:66:12:ab:cd", QByteArray(), QString()},
        MacCase{"short address", "get mac\r\nMac Addr=00:06:66:12:a", "00:06:66:12:a", QString()},
        MacCase{"sixteen characters", "get mac\r\nMac Addr=00:06:66:12:ab:c", "00:06:66:12:ab:c",
                QStringLiteral("c")},
        MacCase{"address cut at 19 characters", "get mac\r\nMac Addr=0123456789abcdefghijklmn",
                "0123456789abcdefghi", QStringLiteral("fg")},
        MacCase{"address ends at white space", "get mac\r\nMac Addr=00:06:66:12:ab:cd extra",
                "00:06:66:12:ab:cd", QStringLiteral("cd")}));
} // namespace
