// SPDX-License-Identifier: MIT
// latestUpdate(): the one fact the rules on record read, a module's latest
// update that ended "updated"; and what a sighting records with its help.
#include "LedgerFixture.h"

#include <vector>

namespace {

// The module the tests ask about. Ended takes it as its default MAC address, so a case names an
// address only when another module matters.
const QString module = QStringLiteral("02:00:00:00:00:01");
const QString updated = QStringLiteral("updated");

// One ended operation, `minutesBeforeNow` before now.
struct Ended {
    QString kind;
    QString result;
    QString verification;
    // Counts backwards from a single "now" taken in the test: the larger number is the older
    // operation.
    int minutesBeforeNow;
    QString mac = module;
};

struct LatestCase {
    std::string name;
    std::vector<Ended> operations; // in the order they ran
    int latest = -1;               // index of the operation that is the latest update; -1: none
};

// Builds an update of the default module; the MAC address is left to the default in Ended.
Ended update(const QString &result, const QString &verification, int minutesBeforeNow)
{
    return {QStringLiteral("update"), result, verification, minutesBeforeNow};
}

class LatestUpdate : public LedgerTest, public testing::WithParamInterface<LatestCase> {
};

// devices() gives each device the same: the one its row keeps, which the
// ledger's triggers keep up to date.
void expectDevicesAgree(Ledger &ledger)
{
    for (const DeviceRecord &device : valueOf(ledger.devices())) {
        // Two separate ways to the same fact: the value kept in the device's row and the one asked
        // for by MAC address. Calling this after a change shows whether the row has kept up.
        const std::optional<UpdateOnRecord> latest = valueOf(ledger.latestUpdate(device.macAddress));
        EXPECT_EQ(device.latestUpdate.has_value(), latest.has_value()) << device.macAddress.toStdString();
        // The ids can be compared only when both sides have an update. If just one has, the check
        // above has already reported it, and the loop goes on to the next device.
        if (device.latestUpdate && latest) {
            EXPECT_EQ(device.latestUpdate->id, latest->id) << device.macAddress.toStdString();
        }
    }
}

TEST_P(LatestUpdate, IsTheNewestUpdateThatEndedUpdated)
{
    Ledger ledger(path());
    // Taken once, so the end times written in the loop and the one expected at the bottom come
    // from the same moment and can be compared exactly.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The device row must exist before the operations: it gives expectDevicesAgree() something to
    // compare, and makes each completed operation update a row that is already there.
    ASSERT_LEDGER_OK(ledger.recordSighting({module, {}, {}, {}, {}, {}}));
    std::vector<qint64> ids;
    for (const Ended &operation : GetParam().operations) {
        // Each operation starts one minute before it ends. Ids follow the order in the case, not
        // the times, which lets a case put an older end behind a newer one.
        const QDateTime ended = now.addSecs(-60 * operation.minutesBeforeNow);
        const qint64 id = valueOf(
            ledger.beginOperation(operationStart(operation.kind, operation.mac, {}, ended.addSecs(-60))));
        OperationEnd end;
        end.ended = ended;
        end.result = operation.result;
        end.verification = operation.verification;
        ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
        ids.push_back(id);
    }
    expectDevicesAgree(ledger);
    const std::optional<UpdateOnRecord> latest = valueOf(ledger.latestUpdate(module));
    if (GetParam().latest < 0) {
        EXPECT_EQ(latest, std::nullopt);
        return;
    }
    ASSERT_TRUE(latest.has_value());
    const Ended &expected = GetParam().operations.at(GetParam().latest);
    // ids and the case's operations run in step, so one index finds both the id the ledger gave
    // and the values that were written.
    EXPECT_EQ(latest->id, ids.at(GetParam().latest));
    EXPECT_EQ(latest->verification, expected.verification);
    EXPECT_EQ(latest->ended, now.addSecs(-60 * expected.minutesBeforeNow));
}

// Both words appear on updates that must be found: the verification does not decide whether an
// update counts, only its kind, its result and its end do.
const QString pending = QStringLiteral("restart-pending");
const QString notTaken = QStringLiteral("not-taken");

// In "by_its_end_not_by_its_record" the second update has the higher id but ended 120 minutes ago,
// the first 60, so index 0 is right. "however_old" goes back 400 days, 576000 minutes, to show
// that age sets no limit. In the cases with failed, held, dry-run or led operations, the newer
// ones must not hide the older update that did end "updated".
INSTANTIATE_TEST_SUITE_P(
    Facts, LatestUpdate,
    testing::Values(
        LatestCase{"none_at_all", {}, -1},
        LatestCase{"one_update", {update(updated, pending, 60)}, 0},
        LatestCase{"however_old", {update(updated, notTaken, 60 * 24 * 400)}, 0},
        LatestCase{"the_newest_of_two", {update(updated, notTaken, 120), update(updated, pending, 60)}, 1},
        LatestCase{"by_its_end_not_by_its_record", {update(updated, pending, 60), update(updated, notTaken, 120)}, 0},
        LatestCase{"updates_that_did_not_end_updated_do_not_count",
                   {update(updated, notTaken, 120), update(QStringLiteral("failed"), {}, 60),
                    update(QStringLiteral("held"), QStringLiteral("not-checked"), 30)},
                   0},
        LatestCase{"dry_runs_and_led_checks_do_not_count",
                   {update(updated, pending, 120),
                    Ended{QStringLiteral("dry-run"), QStringLiteral("would-update"), QStringLiteral("not-checked"), 90},
                    Ended{QStringLiteral("led"), QStringLiteral("ok"), {}, 60}},
                   0},
        LatestCase{"other_modules_do_not_count",
                   {update(updated, pending, 120),
                    Ended{QStringLiteral("update"), updated, QStringLiteral("confirmed"), 60,
                          QStringLiteral("02:00:00:00:00:02")}},
                   0},
        LatestCase{"only_other_operations", {update(QStringLiteral("failed"), {}, 60)}, -1}),
    caseName<LatestCase>);

using DeviceLatestUpdate = LedgerTest;

// What each device's row keeps follows every way the operations change: a
// device seen only after its updates, a MAC address learnt at the end, an
// update removed, a module forgotten and seen again.
TEST_F(DeviceLatestUpdate, FollowsEveryChangeOfTheOperations)
{
    Ledger ledger(path());
    const QString other = QStringLiteral("02:00:00:00:00:02");
    OperationEnd end;
    end.result = updated;
    // This update is begun and completed before the device has a row, so the sighting that makes
    // the row must pick up an update already on record.
    const qint64 first = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, referenceTime())));
    end.ended = referenceTime().addSecs(60);
    ASSERT_LEDGER_OK(ledger.completeOperation(first, end));
    ASSERT_LEDGER_OK(ledger.recordSighting({module, {}, {}, {}, {}, {}}));
    expectDevicesAgree(ledger);

    // Begun by IP address, its MAC address learnt on its connection.
    const qint64 second = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, QStringLiteral("10.0.0.5"), referenceTime())));
    // Both updates start at the same time, but this one ends 60 seconds after the first, which
    // makes it the latest once it belongs to the module.
    end.ended = referenceTime().addSecs(120);
    end.macAddress = module;
    ASSERT_LEDGER_OK(ledger.completeOperation(second, end));
    // value(0) and value_or() give default values when the list or the update is missing, so a
    // failure shows as a wrong id instead of reading something that is not there.
    EXPECT_EQ(valueOf(ledger.devices()).value(0).latestUpdate.value_or(UpdateOnRecord{}).id, second);

    {
        RawDatabase raw(path());
        // Goes around the Ledger class, so none of its methods can repair the row; the database
        // itself must bring it back to the first update.
        raw.exec(QStringLiteral("DELETE FROM operations WHERE id = %1").arg(second));
    }
    EXPECT_EQ(valueOf(ledger.devices()).value(0).latestUpdate.value_or(UpdateOnRecord{}).id, first);

    ASSERT_LEDGER_OK(ledger.recordSighting({other, {}, {}, {}, {}, {}}));
    ASSERT_TRUE(valueOf(ledger.forget(module)));
    // The module's new row must start without an update, because forget() took its operations
    // along with the old row. The other device never had any, so the loop below expects none for
    // either.
    ASSERT_LEDGER_OK(ledger.recordSighting({module, {}, {}, {}, {}, {}}));
    expectDevicesAgree(ledger);
    for (const DeviceRecord &device : valueOf(ledger.devices()))
        EXPECT_FALSE(device.latestUpdate.has_value()) << device.macAddress.toStdString();
}

using LaterSighting = LedgerTest;

// A verification decided later keeps when and by what; a sighting that names
// its module itself is shown that module's latest update, and what the
// caller's rule makes of it lands in the same transaction.
TEST_F(LaterSighting, RecordsWhatTheRuleDecidesWithItsSource)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, {})));
    OperationEnd end;
    end.result = updated;
    end.verification = QStringLiteral("not-checked");
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));

    int asked = 0;
    // Counts its calls and checks that it is shown the right update. What it returns is the
    // verification to record, with the version taken from the sighting.
    const auto rule = [&](const DeviceSighting &sighting, const UpdateOnRecord &latest) {
        ++asked;
        EXPECT_EQ(latest.id, id);
        return std::optional<VerificationRecord>(
            verification(latest.id, QStringLiteral("confirmed"), sighting.version, QStringLiteral("sighting")));
    };
    // The last field, macFromModule, is false: the MAC address was not given by the module itself.
    // The rule must not be asked, although the module has an update on record.
    DeviceSighting fromTable{module, {}, QStringLiteral("10.0.0.5"), QStringLiteral("4.41"), {}, {}, false};
    ASSERT_LEDGER_OK(ledger.recordSightings({fromTable}, rule));
    EXPECT_EQ(asked, 0) << "a MAC address from the neighbour table names no module for sure";
    DeviceSighting fromModule = fromTable;
    // The only difference from the sighting before, so this flag alone explains why the rule is
    // asked now.
    fromModule.macFromModule = true;
    // Names its module itself but has no update on record. Of the two sightings in the next call
    // only one may reach the rule, which takes the count from 0 to 1.
    DeviceSighting other{QStringLiteral("02:00:00:00:00:09"), {}, QStringLiteral("10.0.0.6"), {}, {}, {}, true};
    ASSERT_LEDGER_OK(ledger.recordSightings({fromModule, other}, [&](const DeviceSighting &, const UpdateOnRecord &latest) {
        ++asked;
        return std::optional<VerificationRecord>(verification(latest.id, QStringLiteral("confirmed"),
                                                              QStringLiteral("4.41"), QStringLiteral("sighting")));
    }));
    EXPECT_EQ(asked, 1) << "a module without an update on record is not asked about";

    // Read back through history() and, further down, through latestUpdate() and devices(), since
    // all three must show the effect of the one decision.
    const OperationRecord record = valueOf(ledger.history()).value(0);
    EXPECT_EQ(record.verification, QStringLiteral("confirmed"));
    EXPECT_EQ(record.versionAfter, QStringLiteral("4.41"));
    EXPECT_EQ(record.verifiedBy, QStringLiteral("sighting"));
    EXPECT_TRUE(record.verifiedAt.isValid());
    const std::optional<UpdateOnRecord> latest = valueOf(ledger.latestUpdate(module));
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->verifiedBy, QStringLiteral("sighting"));
    const QList<DeviceRecord> devices = valueOf(ledger.devices());
    // Two devices are on record by now, so the row is looked up by its MAC address and not by its
    // position.
    const auto device = std::find_if(devices.cbegin(), devices.cend(),
                                     [](const DeviceRecord &row) { return row.macAddress == module; });
    ASSERT_NE(device, devices.cend());
    ASSERT_TRUE(device->latestUpdate.has_value());
    EXPECT_EQ(device->latestUpdate->id, id);
}

// The device's row follows a confirmed update: the version heard before the
// update gives way to the one its module announced afterwards.
TEST_F(LaterSighting, AConfirmedUpdateSetsTheDevicesVersion)
{
    Ledger ledger(path());
    ASSERT_LEDGER_OK(ledger.recordSighting(
        DeviceSighting{module, {}, QStringLiteral("10.0.0.5"), QStringLiteral("2.38.3"), {}, {}, true}));
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, {})));
    OperationEnd end;
    end.result = updated;
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
    // "restart-pending" says nothing about what the module now runs, so the row must keep 2.38.3.
    // Only "confirmed", given with a version below, may replace it.
    ASSERT_LEDGER_OK(ledger.recordVerification(verification(id, QStringLiteral("restart-pending"))));
    EXPECT_EQ(valueOf(ledger.devices()).value(0).version, QStringLiteral("2.38.3"));
    ASSERT_LEDGER_OK(ledger.recordVerification(verification(id, QStringLiteral("confirmed"), QStringLiteral("4.41"))));
    EXPECT_EQ(valueOf(ledger.devices()).value(0).version, QStringLiteral("4.41"));
}

// A verification that its watch could not decide has neither time nor source.
TEST_F(LaterSighting, AnUndecidedVerificationHasNoSource)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), module, {}, {})));
    // The last two arguments are the version and the source, both left empty. The operation has
    // not been completed either, so what is read back comes from this call alone.
    ASSERT_LEDGER_OK(ledger.recordVerification(verification(id, QStringLiteral("not-checked"), {}, {})));
    const OperationRecord record = valueOf(ledger.history()).value(0);
    EXPECT_EQ(record.verification, QStringLiteral("not-checked"));
    EXPECT_FALSE(record.verifiedAt.isValid());
    EXPECT_TRUE(record.verifiedBy.isEmpty());
}

} // namespace
