// SPDX-License-Identifier: MIT
// pendingRestart(): the 24-hour window and the later operations that end it.
#include "LedgerFixture.h"

#include <vector>

namespace {

// The address both tests ask about. It is declared ahead of Ended, whose mac member defaults to
// it.
const QString module = QStringLiteral("02:00:00:00:00:01");

// One ended operation, `minutesBeforeNow` before the moment asked about.
struct Ended {
    QString kind;
    QString result;
    QString verification;
    // Counted backwards, so a larger number is an earlier end: 120 ran before 60.
    int minutesBeforeNow;
    // Initialisers that stop after four values, as in update(), get the module asked about; a
    // fifth value puts the operation on another one.
    QString mac = module;
};

struct PendingCase {
    // Test names in GoogleTest may hold only letters, digits and underscores and must be unique
    // within the suite, so a new case needs a name of that form.
    std::string name;
    std::vector<Ended> operations; // in the order they ran
    int pendingFrom = -1;          // index of the operation whose end is given; -1: none
};

Ended update(const QString &result, const QString &verification, int minutesBeforeNow)
{
    return {QStringLiteral("update"), result, verification, minutesBeforeNow};
}

// A result, while the next one is mostly used as a verification; the case later_run_kept_off_it
// passes it as the result too.
const QString updated = QStringLiteral("updated");
const QString pending = QStringLiteral("restart-pending");

class PendingRestart : public LedgerTest, public testing::WithParamInterface<PendingCase> {
};

TEST_P(PendingRestart, StandsUntilTheWindowEndsOrALaterUpdateSettlesIt)
{
    Ledger ledger(path());
    // A fixed moment, passed to pendingRestart as its "now", keeps the cases at the edge of the
    // window exact however long the test runs.
    const QDateTime now = referenceTime();
    std::vector<QDateTime> ends;
    for (const Ended &operation : GetParam().operations) {
        // For 60 minutes this goes back 3600 s, for a whole day 86400 s.
        const QDateTime ended = now.addSecs(-60 * operation.minutesBeforeNow);
        // Each operation starts one minute before its end, so those in the table, at least 30
        // minutes apart, never overlap.
        const qint64 id = valueOf(
            ledger.beginOperation(operationStart(operation.kind, operation.mac, {}, ended.addSecs(-60))));
        OperationEnd end;
        end.ended = ended;
        end.result = operation.result;
        end.verification = operation.verification;
        ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
        ends.push_back(ended);
    }
    const std::optional<QDateTime> since = valueOf(ledger.pendingRestart(module, now));
    // The answer is the end of the operation that left the restart pending, not its start. With
    // ends 120 and 60 minutes ago and index 1, it is the moment 60 minutes ago.
    if (GetParam().pendingFrom < 0)
        EXPECT_EQ(since, std::nullopt);
    else
        EXPECT_EQ(since, ends.at(GetParam().pendingFrom));
}

// In minutes, 1440. The window excludes its far edge: an end 1439 minutes ago still counts, one
// 1440 minutes ago does not.
constexpr int day = 24 * 60;

// A restart is pending after an update with result "updated" and verification "restart-pending". A
// later update of the same module settles it by ending "updated", even unverified, or by naming
// another verification, as "up-to-date" with "not-checked" does. A failed one without a
// verification leaves it standing, and so does one whose result is itself "restart-pending". Other
// kinds of operation and other modules have no say.
INSTANTIATE_TEST_SUITE_P(
    Rules, PendingRestart,
    testing::Values(
        PendingCase{"an_hour_ago", {update(updated, pending, 60)}, 0},
        PendingCase{"just_inside_the_day", {update(updated, pending, day - 1)}, 0},
        PendingCase{"a_day_ago_is_over", {update(updated, pending, day)}, -1},
        PendingCase{"longer_ago", {update(updated, pending, day + 60)}, -1},
        PendingCase{"confirmed_update", {update(updated, QStringLiteral("confirmed"), 60)}, -1},
        PendingCase{"restart_pending_without_updated", {update(QStringLiteral("failed"), pending, 60)}, -1},
        PendingCase{"later_update_confirmed", {update(updated, pending, 120), update(updated, QStringLiteral("confirmed"), 60)}, -1},
        PendingCase{"later_update_pending_again", {update(updated, pending, 120), update(updated, pending, 60)}, 1},
        PendingCase{"later_update_updated_unverified", {update(updated, pending, 120), update(updated, {}, 60)}, -1},
        PendingCase{"later_update_with_other_verification",
                    {update(updated, pending, 120), update(QStringLiteral("up-to-date"), QStringLiteral("not-checked"), 60)},
                    -1},
        PendingCase{"later_update_failed_unverified", {update(updated, pending, 120), update(QStringLiteral("failed"), {}, 60)}, 0},
        PendingCase{"later_run_kept_off_it", {update(updated, pending, 120), update(pending, pending, 60)}, 0},
        PendingCase{"earlier_update_does_not_count",
                    {update(updated, QStringLiteral("confirmed"), 180), update(updated, pending, 120)},
                    1},
        PendingCase{"dry_runs_and_led_checks_do_not_count",
                    {update(updated, pending, 120),
                     Ended{QStringLiteral("dry-run"), QStringLiteral("up-to-date"), QStringLiteral("confirmed"), 90},
                     Ended{QStringLiteral("led"), QStringLiteral("ok"), {}, 60}},
                    0},
        PendingCase{"other_modules_do_not_count",
                    {update(updated, pending, 120),
                     Ended{QStringLiteral("update"), updated, QStringLiteral("confirmed"), 60,
                           QStringLiteral("02:00:00:00:00:02")}},
                    0}),
    caseName<PendingCase>);

using PendingRestartLater = LedgerTest;

// The verification may end after the update: the state follows it, and an
// update still running does not end it.
TEST_F(PendingRestartLater, FollowsAVerificationRecordedLater)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, {})));
    OperationEnd end;
    end.result = updated;
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
    // The end above was filled in from the clock, so the moment asked about is set a second later
    // to lie surely after it. The same value serves every query, so only the records change
    // between them.
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(1);
    EXPECT_EQ(valueOf(ledger.pendingRestart(module, now)), std::nullopt);

    ASSERT_LEDGER_OK(ledger.recordVerification(id, pending, {}));
    const std::optional<QDateTime> since = valueOf(ledger.pendingRestart(module, now));
    ASSERT_TRUE(since.has_value());
    // The time is when the update ended, not when its verification came in. The history holds one
    // operation here, so value(0) is that update.
    EXPECT_EQ(*since, valueOf(ledger.history()).value(0).ended);

    // Left without an end on purpose: a newer update that is still running must neither clear the
    // pending restart nor move its time.
    ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, {})));
    EXPECT_EQ(valueOf(ledger.pendingRestart(module, now)), since);

    // This goes to the first update while the newer one still runs. Its own verification is no
    // longer "restart-pending", so nothing is left to wait for.
    ASSERT_LEDGER_OK(ledger.recordVerification(id, QStringLiteral("confirmed"), QStringLiteral("2.45.1")));
    EXPECT_EQ(valueOf(ledger.pendingRestart(module, now)), std::nullopt);
}

} // namespace
