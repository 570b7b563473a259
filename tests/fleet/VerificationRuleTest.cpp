// SPDX-License-Identifier: MIT
// What an updated module's announcements say, and when it can be said.
#include "fleet/VerificationRule.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using VerificationRule::Clock;
using VerificationRule::Heard;

// Checks VerificationRule::decide on a table of announcements, each given as the time since the
// update and the version heard. The loop adds these times to one starting point, so 90 seconds of
// watching pass without any waiting. The verdict rests on the versions, the gaps between
// announcements and whether the watch is over.
constexpr std::chrono::milliseconds wait = 90s;
// A gap this long counts as a restart, and so does one between the update and the first
// announcement: the old version first heard at 10 s gives NotTaken at once. The 8 s gaps of the
// longest row do not count.
constexpr std::chrono::milliseconds silence = 10s;

struct Case {
    const char *name;
    QList<std::pair<std::chrono::milliseconds, QString>> heard; // after the update
    std::chrono::milliseconds now;                              // after the update
    std::optional<Verification> verdict;                        // none: not decided yet
    // Filled only for Confirmed; the old version is not reported here.
    QString versionAfter = {};
    // Once now reaches this, an open case must be decided: with nothing heard, 89 s gives no
    // verdict and 90 s gives Silent.
    std::chrono::milliseconds watched = wait;
};

TEST(VerificationRuleTest, DecidesAsSoonAsItCan)
{
    const QString old = u"2.38.3"_s;
    const Case cases[] = {
        {"new version at once", {{2s, old}, {6s, u"4.41"_s}}, 6s, Verification::Confirmed, u"4.41"_s},
        {"new version after a restart", {{1s, old}, {15s, u"4.41"_s}}, 15s, Verification::Confirmed, u"4.41"_s},
        {"old version all along, early", {{1s, old}, {2s, old}}, 3s, std::nullopt},
        {"old version all along, at the end",
         {{1s, old}, {9s, old}, {17s, old}, {25s, old}, {33s, old}, {41s, old}, {49s, old}, {57s, old}, {65s, old},
          {73s, old}, {81s, old}, {89s, old}},
         90s, Verification::RestartPending},
        {"back on the old version after a restart", {{1s, old}, {11s, old}}, 11s, Verification::NotTaken},
        {"silence from the update on, then the old version", {{10s, old}}, 10s, Verification::NotTaken},
        {"gaps just short of a restart", {{9'999ms, old}, {19'998ms, old}, {80s, old}, {89s, old}}, 90s,
         Verification::NotTaken},
        {"never heard", {}, 90s, Verification::Silent},
        {"never heard, before the end", {}, 89s, std::nullopt},
        {"heard once, then silent", {{1s, old}}, 90s, Verification::Silent},
        {"last heard just before the last ten seconds",
         {{1s, old}, {9s, old}, {17s, old}, {25s, old}, {33s, old}, {41s, old}, {49s, old}, {57s, old}, {65s, old},
          {73s, old}, {79'999ms, old}},
         90s, Verification::Silent},
        {"an empty version proves nothing but life", {{1s, {}}, {8s, {}}, {15s, {}}, {24s, {}}, {30s, {}}}, 30s,
         Verification::RestartPending, {}, 30s},
        {"a wait shorter than a restart", {{4s, old}}, 5s, Verification::RestartPending, {}, 5s},
        {"a wait shorter than a restart, never heard", {}, 5s, Verification::Silent, {}, 5s},
    };
    const Clock::time_point since = Clock::now();
    for (const Case &row : cases) {
        QList<Heard> heard;
        for (const auto &[after, version] : row.heard)
            heard.append({since + after, version});
        const auto verdict = VerificationRule::decide(heard, since, since + row.now, since + row.watched, silence);
        // Fatal, since row.verdict is dereferenced below; a mismatch therefore also ends the rows
        // after it.
        ASSERT_EQ(verdict.has_value(), row.verdict.has_value()) << row.name;
        if (verdict) {
            EXPECT_EQ(verdict->verification, *row.verdict) << row.name;
            EXPECT_EQ(verdict->versionAfter, row.versionAfter) << row.name;
        }
    }
}

} // namespace
