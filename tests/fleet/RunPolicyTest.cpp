// SPDX-License-Identifier: MIT
// The run's rules: a module on record kept back or free, what a later
// sighting makes of an update, the canaries, failures and the verdict.
#include "fleet/RunPolicy.h"

#include "support/GTestNames.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the decisions of RunPolicy against one fixed moment, so that no case depends on the
// clock. Helpers build the input: updateEnded makes the update on record for keptBack and
// laterVerification, and ended makes the device reports for the canaries, the failure limit and
// the verdict. The tables cover questions answered from their arguments alone, while the canary
// and failure tests feed a policy step by step and then read its halt state, so the order of their
// calls matters.
const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
// A module heard on this version has not taken the update; one heard on newer has.
const QString updatable = u"2.38.3"_s;
const QString newer = u"2.45.0"_s;

UpdateOnRecord updateEnded(int minutesAgo, const QString &verification)
{
    UpdateOnRecord latest;
    // Fixed, so that the LaterSighting test can check that the id is carried into the new record.
    latest.id = 7;
    // The negative offset goes back in time: 60 minutes ago is 11:00 on the day of now.
    latest.ended = now.addSecs(-60 * minutesAgo);
    latest.verification = verification;
    return latest;
}

struct RecordCase {
    std::string name;
    std::optional<UpdateOnRecord> latest;
    // Empty when the module was not heard, which frees a silent module instead of holding it.
    QString versionHeard;
    bool force;
    std::optional<Result> keptBack; // none: free to be updated
};

class RulesOnRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(RulesOnRecord, KeepAModuleBackOrLetItGo)
{
    const RecordCase &row = GetParam();
    // The options go by position: dry run, force, canaries, failure limit. Only force varies in
    // this table.
    const RunPolicy policy(RunPolicy::Options{false, row.force, std::nullopt, std::nullopt});
    const std::optional<RunPolicy::KeptBack> kept = policy.keptBack(row.latest, row.versionHeard, now);
    // Fatal, because the checks below dereference row.keptBack and may do so only when both sides
    // agree that the module is kept back.
    ASSERT_EQ(kept.has_value(), row.keptBack.has_value());
    if (kept) {
        EXPECT_EQ(kept->result, *row.keptBack);
        // Only Held comes with a reason; a module waiting for its restart has ReasonCode::None.
        EXPECT_EQ(kept->reason, *row.keptBack == Result::Held ? ReasonCode::NotTakenBefore : ReasonCode::None);
        // The time is the end of the update on record, not the moment of asking.
        EXPECT_EQ(kept->since, row.latest->ended);
    }
}

// In minutes, the unit updateEnded takes. At day - 1, 1439 minutes, a pending restart still keeps
// the module back; at 1440 it no longer does.
constexpr int day = 24 * 60;

// Age ends a pending restart but not a refusal to take the firmware: not-taken still holds after
// 400 days. Silent holds only when the module is heard again on the old version. The force rows
// repeat records that would otherwise keep the module back.
INSTANTIATE_TEST_SUITE_P(
    Table, RulesOnRecord,
    testing::Values(
        RecordCase{"no_update_on_record", std::nullopt, updatable, false, std::nullopt},
        RecordCase{"restart_pending_an_hour_ago", updateEnded(60, u"restart-pending"_s), updatable, false,
                   Result::RestartPending},
        RecordCase{"restart_pending_just_inside_the_day", updateEnded(day - 1, u"restart-pending"_s), updatable, false,
                   Result::RestartPending},
        RecordCase{"restart_pending_a_day_ago_is_over", updateEnded(day, u"restart-pending"_s), updatable, false,
                   std::nullopt},
        RecordCase{"not_taken_is_held_however_old", updateEnded(400 * day, u"not-taken"_s), updatable, false,
                   Result::Held},
        RecordCase{"silent_and_heard_again_on_the_old_version_is_held", updateEnded(60, u"silent"_s), updatable,
                   false, Result::Held},
        RecordCase{"silent_but_unheard_is_free", updateEnded(60, u"silent"_s), QString(), false, std::nullopt},
        RecordCase{"confirmed_is_free", updateEnded(60, u"confirmed"_s), updatable, false, std::nullopt},
        RecordCase{"not_checked_is_free", updateEnded(60, u"not-checked"_s), updatable, false, std::nullopt},
        RecordCase{"pending_but_heard_on_new_firmware_is_free", updateEnded(60, u"restart-pending"_s), newer, false,
                   std::nullopt},
        RecordCase{"force_lifts_held", updateEnded(60, u"not-taken"_s), updatable, true, std::nullopt},
        RecordCase{"force_lifts_pending", updateEnded(60, u"restart-pending"_s), updatable, true, std::nullopt}),
    caseName<RecordCase>);

struct SightingCase {
    std::string name;
    QString verification; // of the latest update on record
    QString versionHeard;
    QString later;        // empty: nothing to record
};

class LaterSighting : public testing::TestWithParam<SightingCase> {};

TEST_P(LaterSighting, DecidesWhatTheWatchCouldNot)
{
    const SightingCase &row = GetParam();
    const std::optional<VerificationRecord> later =
        RunPolicy::laterVerification(updateEnded(60, row.verification), row.versionHeard, now);
    // An empty text in the row stands for no record at all, so presence is compared before any
    // field is read.
    ASSERT_EQ(later.has_value(), !row.later.isEmpty());
    if (!later)
        return;
    EXPECT_EQ(later->id, 7);
    EXPECT_EQ(later->verification, row.later);
    // The version is recorded only with a confirmation: silent_then_new carries 2.45.0, while
    // silent_then_old becomes not-taken with an empty version.
    EXPECT_EQ(later->versionAfter, row.later == u"confirmed"_s ? row.versionHeard : QString());
    EXPECT_EQ(later->verifiedBy, u"sighting"_s);
    EXPECT_EQ(later->verifiedAt, now);
}

// A new version confirms an update that was still open, whatever left it open. The old version
// settles only a silent one, since a pending module may simply not have restarted yet. Confirmed
// and not-taken stay, even when another version is heard.
INSTANTIATE_TEST_SUITE_P(
    Table, LaterSighting,
    testing::Values(SightingCase{"not_checked_then_new", u"not-checked"_s, newer, u"confirmed"_s},
                    SightingCase{"unknown_then_new", QString(), newer, u"confirmed"_s},
                    SightingCase{"pending_then_new", u"restart-pending"_s, newer, u"confirmed"_s},
                    SightingCase{"silent_then_new", u"silent"_s, newer, u"confirmed"_s},
                    SightingCase{"silent_then_old", u"silent"_s, updatable, u"not-taken"_s},
                    SightingCase{"pending_then_old", u"restart-pending"_s, updatable, QString()},
                    SightingCase{"not_checked_then_old", u"not-checked"_s, updatable, QString()},
                    SightingCase{"confirmed_stays", u"confirmed"_s, u"4.41.1"_s, QString()},
                    SightingCase{"not_taken_stays", u"not-taken"_s, newer, QString()},
                    SightingCase{"no_version_heard", u"silent"_s, QString(), QString()}),
    caseName<SightingCase>);

// Each report has the same address, which the canary test expects back from haltedBy. Without the
// second argument the verification is absent, which is not the same as NotChecked.
DeviceReport ended(Result result, std::optional<Verification> verification = std::nullopt)
{
    DeviceReport device;
    device.ipAddress = u"192.0.2.1"_s;
    device.outcome.result = result;
    device.verification = verification;
    return device;
}

// A canary passes only once its module came back on the new firmware: an
// update whose module waits for its restart, or one that was not watched,
// proves nothing yet.
TEST(RunPolicyCanaries, PassOnlyWhenConfirmed)
{
    RunPolicy real(RunPolicy::Options{false, false, 1, std::nullopt});
    EXPECT_TRUE(real.canaryPassed(ended(Result::Updated, Verification::Confirmed)));
    for (const Verification verification : {Verification::RestartPending, Verification::NotChecked,
                                            Verification::Silent, Verification::NotTaken})
        EXPECT_FALSE(real.canaryPassed(ended(Result::Updated, verification)));
    EXPECT_FALSE(real.canaryPassed(ended(Result::Refused)));

    // A dry run updates nothing, so WouldUpdate is enough for a canary to pass and no confirmation
    // is asked for.
    const RunPolicy dry(RunPolicy::Options{true, false, 1, std::nullopt});
    EXPECT_TRUE(dry.canaryPassed(ended(Result::WouldUpdate, Verification::NotChecked)));
    EXPECT_FALSE(dry.canaryPassed(ended(Result::Failed)));

    // One canary that did not pass is enough to halt, even beside a confirmed one.
    real.canariesEnded({ended(Result::Updated, Verification::Confirmed), ended(Result::Updated, Verification::RestartPending)});
    EXPECT_EQ(real.halt(), RolloutHalt::CanaryFailed);
    EXPECT_EQ(real.haltedBy(), u"192.0.2.1"_s);
}

// Failed updates and modules that did not come back count alike towards
// --max-failures; refusals do not.
TEST(RunPolicyFailures, HaltTheRolloutAtTheLimit)
{
    RunPolicy policy(RunPolicy::Options{false, false, std::nullopt, 2});
    policy.deviceEnded(ended(Result::Refused));
    policy.deviceEnded(ended(Result::Updated));
    // The first failure that counts: the refusal and the unwatched update before it leave the
    // count at 0, so the rollout goes on below the limit of 2.
    policy.deviceEnded(ended(Result::Failed));
    EXPECT_FALSE(policy.startsNoMore());
    // A pending restart is no failure, so the count stays at 1.
    policy.watchEnded(Verification::RestartPending);
    EXPECT_FALSE(policy.startsNoMore());
    // The second failure reaches the limit, and reaching it is enough to halt.
    policy.watchEnded(Verification::NotTaken);
    EXPECT_TRUE(policy.startsNoMore());
    EXPECT_EQ(policy.halt(), RolloutHalt::MaxFailures);
}

struct VerdictCase {
    std::string name;
    QList<DeviceReport> devices;
    // False for a scan, where a failed device leaves the verdict at AllWell.
    bool everyDeviceCounts;
    RunPolicy::Verdict verdict;
};

class RunVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(RunVerdict, FollowsTheDevices)
{
    RunReport report;
    report.devices = GetParam().devices;
    report.heardCount = int(report.devices.size());
    // The 0 asks for no minimum of devices heard, so the results alone decide.
    EXPECT_EQ(RunPolicy::verdict(report, {GetParam().everyDeviceCounts, 0}), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunVerdict,
    testing::Values(
        VerdictCase{"updated_held_and_pending_end_well",
                    {ended(Result::Updated, Verification::Confirmed), ended(Result::Held),
                     ended(Result::RestartPending), ended(Result::UpToDate)},
                    true, RunPolicy::Verdict::AllWell},
        VerdictCase{"a_module_that_did_not_come_back",
                    {ended(Result::Updated, Verification::Confirmed), ended(Result::Updated, Verification::Silent)},
                    true, RunPolicy::Verdict::SomeFailed},
        VerdictCase{"a_refusal", {ended(Result::Refused)}, true, RunPolicy::Verdict::SomeFailed},
        VerdictCase{"a_scan_asks_for_no_device", {ended(Result::Failed)}, false, RunPolicy::Verdict::AllWell}),
    caseName<VerdictCase>);

TEST(RunVerdictOfTheRun, StopsAndTooFewDevices)
{
    RunReport report;
    report.heardCount = 1;
    // One device heard where two were asked for is a failure, although the report lists no failed
    // device.
    EXPECT_EQ(RunPolicy::verdict(report, {true, 2}), RunPolicy::Verdict::SomeFailed);
    report.interrupted = true;
    // An interruption outranks the shortage, which is still there.
    EXPECT_EQ(RunPolicy::verdict(report, {true, 2}), RunPolicy::Verdict::Interrupted);
}

} // namespace
