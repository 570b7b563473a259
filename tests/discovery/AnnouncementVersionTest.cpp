// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementVersion.h"

#include <gtest/gtest.h>

namespace {
// Checks how `announcementVersion` cuts a version out of a raw datagram, one labelled case at a
// time. The cases fix the rule: find the first "Ver", go on to the word after the next separator,
// and return that word up to its first comma. If a part is absent, the result is a null string.
struct VersionCase {
    const char *label;
    QByteArray datagram;
    QString expected;
};

// GoogleTest finds this overload by the argument's type and shows the label instead of the raw
// bytes.
void PrintTo(const VersionCase &c, std::ostream *out)
{
    *out << c.label;
}

class AnnouncementVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(AnnouncementVersionTest, TakesWordAfterVerUpToComma)
{
    EXPECT_EQ(announcementVersion(GetParam().datagram), GetParam().expected);
}

const QByteArray zeros(5, '\0');

// The zero-byte separator case splits its literal because "\02" would be read as one octal escape.
// Its length is 4 + 8 = 12 bytes.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, AnnouncementVersionTest,
    testing::Values(
        VersionCase{"plain", "Ver 2.38.3,", QStringLiteral("2.38.3")},
        VersionCase{"with build date", "WiFly Ver 4.41, 04-24-2014 on RN-171", QStringLiteral("4.41")},
        VersionCase{"zero bytes around", zeros + "Ver 2.38.3," + zeros + "tail", QStringLiteral("2.38.3")},
        VersionCase{"zero byte as separator", QByteArray("Ver\0" "2.38.3,x", 12), QStringLiteral("2.38.3")},
        VersionCase{"runs of blanks", "   Ver     2.38.3,   ", QStringLiteral("2.38.3")},
        VersionCase{"Ver glued to next word", "Version 2.45,", QStringLiteral("2.45")},
        VersionCase{"Ver glued, nothing after", "Ver2.38.3,", QString()},
        VersionCase{"no comma in word one", "Ver 2.38.3 later,words", QString()},
        VersionCase{"comma first", "Ver ,2.38.3", QString()},
        VersionCase{"first comma decides", "Ver 1.2,3,4", QStringLiteral("1.2")},
        VersionCase{"tab is not a separator", "Ver\t2.38.3, x", QString()},
        VersionCase{"no Ver", "ver 2.38.3, VER 1.0,", QString()},
        VersionCase{"first Ver wins", "xVer 1.0, Ver 2.0,", QStringLiteral("1.0")},
        VersionCase{"empty datagram", QByteArray(), QString()},
        VersionCase{"only zero bytes", zeros, QString()},
        VersionCase{"local 8-bit text", "Ver \xc3\xa9t\xc3\xa9,", QStringLiteral("\u00e9t\u00e9")}));
} // namespace
