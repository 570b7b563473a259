// SPDX-License-Identifier: MIT
// The small readers and writers of the program's words: versions, targets,
// and network text shown on a terminal.
#include "cli/DeviceTarget.h"
#include "cli/TerminalText.h"
#include "cli/VersionStanding.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CliWordsTest, VersionsStandPartByPartAsNumbers)
{
    const struct {
        QString version;
        VersionStanding standing;
    } cases[] = {
        {u"2.38.3"_s, VersionStanding::Updatable},
        {u"2.38.10"_s, VersionStanding::Newer},   // not a text comparison
        {u"2.39"_s, VersionStanding::Newer},
        {u"4.41.0"_s, VersionStanding::Newer},
        {u"2.38.3.1"_s, VersionStanding::Newer},  // a missing part is 0
        {u"2.38.2"_s, VersionStanding::Older},
        {u"2.9.99"_s, VersionStanding::Older},
        {u"2.38"_s, VersionStanding::Older},
        {u"2.38.03"_s, VersionStanding::Unknown}, // the same number, but the update takes only "2.38.3"
        {u""_s, VersionStanding::Unknown},
        {u"2.38.3-rc1"_s, VersionStanding::Unknown},
        {u"2..3"_s, VersionStanding::Unknown},
        {u" 2.38.4"_s, VersionStanding::Unknown},
        {u"+4.41"_s, VersionStanding::Unknown},
        {u"99999999999.1"_s, VersionStanding::Unknown},
    };
    for (const auto &row : cases)
        EXPECT_EQ(versionStanding(row.version), row.standing) << row.version.toStdString();
}

TEST(CliWordsTest, TargetsInOneSpelling)
{
    const struct {
        QString given;
        std::optional<QString> target;
    } cases[] = {
        {u"192.168.0.5"_s, u"192.168.0.5"_s},
        {u"00:06:66:12:AB:CD"_s, u"00:06:66:12:ab:cd"_s},
        {u"00-06-66-12-ab-cd"_s, u"00:06:66:12:ab:cd"_s},
        {u"00:06-66:12:ab:cd"_s, std::nullopt}, // one separator throughout
        {u"00:06:66:12:ab"_s, std::nullopt},
        {u"00:06:66:12:ab:cd:ef"_s, std::nullopt},
        {u"0:6:66:12:ab:cd"_s, std::nullopt},
        {u"000666-12abcd"_s, std::nullopt},
        {u"192.168.0.256"_s, std::nullopt},
        {u"host.example"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(DeviceTarget::normalised(row.given), row.target) << row.given.toStdString();
        if (row.target) {
            EXPECT_EQ(DeviceTarget::isMacAddress(*row.target), row.given.size() == 17) << row.given.toStdString();
        }
    }
}

TEST(CliWordsTest, NetworkTextIsEscapedForTheTerminal)
{
    const struct {
        QString received;
        QString shown;
    } cases[] = {
        {u"2.38.3"_s, u"2.38.3"_s},
        {u"\x1b]0;title\x07"_s, u"\\x1b]0;title\\x07"_s},
        {u"a\x1b[2Jb\r\n"_s, u"a\\x1b[2Jb\\x0d\\x0a"_s},
        {u"\x7f\u009b"_s, u"\\x7f\\x9b"_s},                 // DEL and the one-character CSI
        {u"ab\u202Ecd"_s, u"ab\\u{202e}cd"_s},              // right-to-left override
        {u"C:\\x1b"_s, u"C:\\x5cx1b"_s},                    // a backslash cannot fake an escape
        {u"\U0001F600 \u00e9"_s, u"\U0001F600 \u00e9"_s},   // printable text beyond ASCII stays
        {QString(QChar(0xD800)) + u"x"_s, u"\\u{d800}x"_s}, // half a surrogate pair
    };
    for (const auto &row : cases)
        EXPECT_EQ(terminalSafe(row.received), row.shown) << row.received.toStdString();
}

} // namespace
