// SPDX-License-Identifier: MIT
#include "fleet/DeviceTarget.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs a table of spellings through DeviceTarget::normalised: an IPv4 address comes back
// unchanged, a MAC address comes back in lower case with colons, and other text gives nullopt.
// Each accepted target is then passed on to isMacAddress.
TEST(DeviceTargetTest, TargetsInOneSpelling)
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
        // The whole text is the address: a line end left on it is no target.
        {u"00:06:66:12:ab:cd\n"_s, std::nullopt},
        {u"192.168.0.5\n"_s, std::nullopt},
        {u" 192.168.0.5"_s, std::nullopt},
        {u"00-06-66-12-ab-cd\n"_s, std::nullopt},
        {u"00:06:66:12:ab:cd\r\n"_s, std::nullopt},
        {u"192.168.0.5\r"_s, std::nullopt},
        {u"\n00:06:66:12:ab:cd"_s, std::nullopt},
        {u"00:06:66:12:ab:cd\t"_s, std::nullopt},
        {u"192.168.0.5\n00:06:66:12:ab:cd"_s, std::nullopt},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(DeviceTarget::normalised(row.given), row.target) << row.given.toStdString();
        if (row.target) {
            EXPECT_EQ(DeviceTarget::isMacAddress(*row.target), row.given.size() == 17) << row.given.toStdString();
        }
    }
}

} // namespace
