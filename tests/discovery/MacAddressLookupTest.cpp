// SPDX-License-Identifier: MIT
#include "discovery/MacAddressLookup.h"

#include "support/TestTiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QString fixtureTable = QStringLiteral(DISCOVERY_FIXTURES "/neighbour-table");
const QStringList quietPing{QStringLiteral("/bin/true")};

// A ping stand-in that writes the arguments it was given into a file, one a line.
QStringList recordingPing(const QString &file)
{
    // The word after the script becomes `$0`, so "ping" is not recorded. `"$@"` keeps the
    // arguments apart, which makes a wrongly joined or split one visible in the file.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(file),
            QStringLiteral("ping")};
}

struct LookupCase {
    const char *label;
    QString ipAddress;
    std::optional<QString> suffix;
};

void PrintTo(const LookupCase &c, std::ostream *out)
{
    *out << c.label;
}

class MacAddressLookupTableTest : public testing::TestWithParam<LookupCase> {};

TEST_P(MacAddressLookupTableTest, ReadsTheInjectedTable)
{
    const ScopedFastTiming fast;
    const MacAddressLookup lookup(quietPing, fixtureTable);
    EXPECT_EQ(lookup.lookUpMacSuffix(GetParam().ipAddress), GetParam().suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, MacAddressLookupTableTest,
    testing::Values(LookupCase{"exact address", QStringLiteral("192.168.0.1"), QStringLiteral("01")},
                    LookupCase{"longer address listed first", QStringLiteral("192.168.0.10"), QStringLiteral("10")},
                    LookupCase{"case as listed", QStringLiteral("127.0.2.31"), QStringLiteral("Af")},
                    LookupCase{"incomplete entry", QStringLiteral("192.168.0.7"), std::nullopt},
                    LookupCase{"not listed", QStringLiteral("192.168.0.5"), std::nullopt}));

TEST(MacAddressLookup, MissingTableGivesNoSuffix)
{
    const ScopedFastTiming fast;
    const QTemporaryDir dir;
    // The directory is new and empty, so the table file cannot exist.
    const MacAddressLookup lookup(quietPing, dir.filePath(QStringLiteral("absent")));
    EXPECT_EQ(lookup.lookUpMacSuffix(QStringLiteral("192.168.0.1")), std::nullopt);
}

TEST(MacAddressLookup, PingsOnceWithArgumentVector)
{
    const ScopedFastTiming fast;
    const QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args"));
    const MacAddressLookup lookup(recordingPing(record), fixtureTable);

    EXPECT_EQ(lookup.lookUpMacSuffix(QStringLiteral("192.168.0.1")), QStringLiteral("01"));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Eight separate arguments, with the address last.
    EXPECT_EQ(args.readAll(), QByteArray("-n\n-c\n1\n-s\n1\n-W\n1\n192.168.0.1\n"));
}

class UnsafeAddressTest : public testing::TestWithParam<const char *> {};

TEST_P(UnsafeAddressTest, IsNeitherPingedNorLookedUp)
{
    const ScopedFastTiming fast;
    const QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args"));
    const QString address = QString::fromUtf8(GetParam());
    EXPECT_FALSE(MacAddressLookup::isDottedDecimalIpv4(address));

    const MacAddressLookup lookup(recordingPing(record), fixtureTable);
    EXPECT_EQ(lookup.lookUpMacSuffix(address), std::nullopt);
    EXPECT_FALSE(QFile::exists(record));
}

// Besides wrong forms, the list has an option, a shell separator, white space at either end, and
// text starting with bytes outside ASCII, which a loose digit test could accept.
INSTANTIATE_TEST_SUITE_P(Addresses, UnsafeAddressTest,
                         testing::Values("", "192.168.0", "192.168.0.1.5", "192.168.0.256", "-f", "192.168.0.1 -f",
                                         "192.168.0.1;id", "localhost", " 192.168.0.1", "192.168.0.1\n",
                                         "\xef\xbc\x91\x39\x32.168.0.1"));

TEST(MacAddressLookup, AcceptsDottedDecimal)
{
    for (const char *address : {"0.0.0.0", "127.0.2.31", "255.255.255.255"})
        EXPECT_TRUE(MacAddressLookup::isDottedDecimalIpv4(QString::fromLatin1(address))) << address;
}

TEST(MacAddressLookup, HangingPingIsCutOffAtItsBound)
{
    const ScopedFastTiming fast;
    const MacAddressLookup lookup({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("sleep 30"),
                                   QStringLiteral("ping")},
                                  fixtureTable);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(lookup.lookUpMacSuffix(QStringLiteral("192.168.0.1")), QStringLiteral("01"));
    EXPECT_LT(clock.elapsed(), 15000);
}

TEST(MacAddressLookup, PingThatCannotStartStillReadsTable)
{
    const ScopedFastTiming fast;
    const QTemporaryDir dir;
    // The program does not exist, so the process fails to start, and the suffix must still come
    // from the table.
    const MacAddressLookup lookup({dir.filePath(QStringLiteral("no-such-ping"))}, fixtureTable);
    EXPECT_EQ(lookup.lookUpMacSuffix(QStringLiteral("192.168.0.10")), QStringLiteral("10"));
}
} // namespace
