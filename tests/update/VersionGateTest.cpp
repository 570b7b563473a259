// SPDX-License-Identifier: MIT
#include "update/VersionGate.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Feeds version strings to versionStanding and compares each result with the standing expected in
// its row, covering the updatable version, its neighbours on both sides and malformed text.
TEST(VersionGateTest, VersionsStandPartByPartAsNumbers)
{
    // The first differing part decides: 2.9.99 is older because 9 is below 38, whatever the 99
    // says, and 2.38 counts as 2.38.0, below 2.38.3.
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
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed version tells which
    // row failed.
    for (const auto &row : cases)
        EXPECT_EQ(versionStanding(row.version), row.standing) << row.version.toStdString();
}

} // namespace
