// SPDX-License-Identifier: MIT
#include "discovery/NeighbourTable.h"

#include <gtest/gtest.h>

namespace {
// Checks neighbourMacSuffix against text laid out like the kernel's neighbour table. Each case
// gives the lines below the column titles and an address to look up; the shared test puts the
// title line in front and compares the result with the expected last two characters of the
// hardware address, or with nullopt. One separate test passes a lone complete entry without
// titles, which must find nothing because the first line is skipped whatever it holds.
const QByteArray header = "IP address       HW type     Flags       HW address            Mask     Device\n";

struct TableCase {
    const char *label;
    // Everything below the title line; it may be empty, and its last line may lack a line end.
    QByteArray entries;
    QString ipAddress;
    // nullopt means no usable entry. Letter case is kept as the table has it, so "AB:CD" gives
    // "CD".
    std::optional<QString> suffix;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in failures.
void PrintTo(const TableCase &c, std::ostream *out)
{
    *out << c.label;
}

class NeighbourTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(NeighbourTableTest, FindsCompleteEntryByAddressField)
{
    const TableCase &c = GetParam();
    EXPECT_EQ(neighbourMacSuffix(header + c.entries, c.ipAddress), c.suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NeighbourTableTest,
    testing::Values(
        TableCase{"exact match", "192.168.0.5      0x1         0x2         00:06:66:12:ab:cd     *        wlan0\n",
                  QStringLiteral("192.168.0.5"), QStringLiteral("cd")},
        TableCase{"prefix of a longer address is not a match",
                  "192.168.0.10     0x1         0x2         00:06:66:12:ab:10     *        eth0\n"
                  "192.168.0.1      0x1         0x2         00:06:66:12:ab:01     *        eth0\n",
                  QStringLiteral("192.168.0.1"), QStringLiteral("01")},
        TableCase{"longer address only", "192.168.0.10     0x1         0x2         00:06:66:12:ab:10     *        eth0\n",
                  QStringLiteral("192.168.0.1"), std::nullopt},
        TableCase{"address only in another field", "10.0.0.1         0x1         0x2         00:06:66:12:ab:cd     *        192.168.0.5\n",
                  QStringLiteral("192.168.0.5"), std::nullopt},
        TableCase{"incomplete entry", "192.168.0.5      0x1         0x0         00:00:00:00:00:00     *        eth0\n",
                  QStringLiteral("192.168.0.5"), std::nullopt},
        TableCase{"flags clear with a stale address", "192.168.0.5      0x1         0x0         00:06:66:12:ab:cd     *        eth0\n",
                  QStringLiteral("192.168.0.5"), std::nullopt},
        TableCase{"incomplete here, complete on another interface",
                  "192.168.0.5      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                  "192.168.0.5      0x1         0x2         00:06:66:12:ab:7e     *        wlan0\n",
                  QStringLiteral("192.168.0.5"), QStringLiteral("7e")},
        TableCase{"permanent entry", "192.168.0.5      0x1         0x6         00:06:66:12:AB:CD     *        eth0\n",
                  QStringLiteral("192.168.0.5"), QStringLiteral("CD")},
        TableCase{"header only", QByteArray(), QStringLiteral("192.168.0.5"), std::nullopt},
        TableCase{"cut line", "192.168.0.5      0x1         0x2\n", QStringLiteral("192.168.0.5"), std::nullopt},
        TableCase{"no trailing line end", "192.168.0.5 0x1 0x2 00:06:66:12:ab:cd * eth0",
                  QStringLiteral("192.168.0.5"), QStringLiteral("cd")}));

TEST(NeighbourTableHeader, HeaderLineIsNeverAnEntry)
{
    // A header that happens to start with the address must still be skipped.
    EXPECT_EQ(neighbourMacSuffix("192.168.0.5 0x1 0x2 00:06:66:12:ab:cd * eth0\n", QStringLiteral("192.168.0.5")),
              std::nullopt);
}
} // namespace
