// SPDX-License-Identifier: MIT
// Devices on record: sightings, the device last seen at an address, forgetting.
#include "LedgerFixture.h"

namespace {

using namespace std::chrono_literals;

// Fills the name and access mode with fixed values, so a test varies just the MAC address, the IP
// address, the version and the time. Passing {} for a text or the time leaves that field null,
// which stands for "not known" in the tests below.
DeviceSighting sighting(const QString &mac, const QString &ip, const QString &version, const QDateTime &seen)
{
    DeviceSighting seenDevice;
    seenDevice.macAddress = mac;
    seenDevice.name = QStringLiteral("Hall");
    seenDevice.ipAddress = ip;
    seenDevice.version = version;
    seenDevice.accessMode = QStringLiteral("infrastructure");
    seenDevice.seen = seen;
    return seenDevice;
}

using DeviceRecords = LedgerTest;

// A later sighting updates the last values and keeps the first-seen time; an
// unknown field keeps the known value; an older sighting arriving late changes
// nothing; a MAC address given in capitals is the same device.
TEST_F(DeviceRecords, SightingsKeepTheLastKnownValuesAndTheFirstTime)
{
    Ledger ledger(path());
    const QDateTime t0 = referenceTime();
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("10.0.0.5"),
                                                    QStringLiteral("2.38.3"), t0)));
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("10.0.0.6"),
                                                    QStringLiteral("2.45.1"), t0.addSecs(3600))));
    DeviceSighting partly;
    partly.macAddress = QStringLiteral("02:00:00:00:00:01");
    partly.ipAddress = QStringLiteral("10.0.0.7");
    partly.seen = t0.addSecs(7200);
    ASSERT_LEDGER_OK(ledger.recordSighting(partly));
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("10.0.0.99"),
                                                    QStringLiteral("1.0"), t0.addSecs(60))));
    // The copy has no name either, and its device is new, so there is no earlier value to keep:
    // its row must end up with a null name and the MAC address in small letters.
    DeviceSighting capitals = partly;
    capitals.macAddress = QStringLiteral("02:00:00:00:00:0A");
    ASSERT_LEDGER_OK(ledger.recordSighting(capitals));

    const QList<DeviceRecord> devices = valueOf(ledger.devices());
    ASSERT_EQ(devices.size(), 2);
    // Both devices were last seen at t0 + 7200 s, so the newest-first order does not settle which
    // comes first; the row is picked by its MAC address. If neither row matched, the first check
    // below would report it.
    const DeviceRecord &device = devices.at(1).macAddress == QStringLiteral("02:00:00:00:00:01") ? devices.at(1)
                                                                                                  : devices.at(0);
    EXPECT_EQ(device.macAddress, QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ(device.name, QStringLiteral("Hall"));
    EXPECT_EQ(device.ipAddress, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(device.version, QStringLiteral("2.45.1"));
    EXPECT_EQ(device.accessMode, QStringLiteral("infrastructure"));
    EXPECT_EQ(device.firstSeen, t0);
    EXPECT_EQ(device.lastSeen, t0.addSecs(7200));
    // Comparing two QDateTime values compares moments, whatever their time zone, so the checks
    // above would also pass for a local time. That the ledger gives back UTC needs its own check.
    EXPECT_EQ(device.firstSeen.timeSpec(), Qt::UTC);
    EXPECT_TRUE(std::any_of(devices.cbegin(), devices.cend(), [](const DeviceRecord &d) {
        // isNull() is stricter than isEmpty(): an unknown name must come back as null, not as an
        // empty text.
        return d.macAddress == QStringLiteral("02:00:00:00:00:0a") && d.name.isNull();
    }));
}

// The sightings are recorded at 0, +5 and -5 seconds and must be listed as :02, :01, :03. Neither
// the order of recording nor the order of the MAC addresses, forwards or backwards, gives that
// list.
TEST_F(DeviceRecords, ListsTheLastSeenFirstAndKeepsTimesAsIsoTextInUtc)
{
    Ledger ledger(path());
    const QDateTime t0 = referenceTime();
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:01"), {}, {}, t0)));
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:02"), {}, {}, t0.addSecs(5))));
    // A time in another zone is the same moment.
    ASSERT_LEDGER_OK(ledger.recordSighting(
        sighting(QStringLiteral("02:00:00:00:00:03"), {}, {}, t0.addSecs(-5).toOffsetFromUtc(3600))));

    const QList<DeviceRecord> devices = valueOf(ledger.devices());
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices.at(0).macAddress, QStringLiteral("02:00:00:00:00:02"));
    EXPECT_EQ(devices.at(1).macAddress, QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ(devices.at(2).macAddress, QStringLiteral("02:00:00:00:00:03"));
    EXPECT_EQ(devices.at(2).lastSeen, t0.addSecs(-5));

    // Reads the column itself, since devices() gives back a QDateTime and hides the stored form.
    // The sighting went in as 12:59:55 at offset +01:00 and must be stored as 11:59:55.000Z, so
    // that times from different zones still sort correctly as text.
    RawDatabase raw(path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT last_seen FROM devices WHERE mac = '02:00:00:00:00:03'")).toString(),
              QStringLiteral("2026-12-17T11:59:55.000Z"));
}

// The device last seen at an address: a module that replaced another there is
// named, a module that moved away no longer is.
TEST_F(DeviceRecords, TellsWhichDeviceWasLastSeenAtAnAddress)
{
    Ledger ledger(path());
    const QDateTime t0 = referenceTime();
    // An address with no sighting is a successful answer without a value, not an error: valueOf()
    // unwraps the result, and what is left is an empty optional.
    EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.5"))), std::nullopt);
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("10.0.0.5"), {}, t0)));
    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:02"), QStringLiteral("10.0.0.5"), {},
                                                    t0.addSecs(60))));
    EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.5"))), QStringLiteral("02:00:00:00:00:02"));

    ASSERT_LEDGER_OK(ledger.recordSighting(sighting(QStringLiteral("02:00:00:00:00:02"), QStringLiteral("10.0.0.6"), {},
                                                    t0.addSecs(120))));
    EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.5"))), QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.7"))), std::nullopt);
}

TEST_F(DeviceRecords, ASightingWithoutMacAddressIsRefusedAsAValue)
{
    Ledger ledger(path());
    // The MAC address stays null. It is what identifies a device, so an IP address alone is not
    // enough to record a sighting.
    DeviceSighting nameless;
    nameless.ipAddress = QStringLiteral("10.0.0.5");
    const LedgerStatus refused = ledger.recordSighting(nameless);
    // Has to be an ASSERT: the next line reads error(), which makes sense only for a status that
    // is not ok.
    ASSERT_FALSE(refused.ok());
    // The message must name the ledger's file, so whoever reads it can tell which ledger refused.
    EXPECT_TRUE(refused.error().message.contains(path()));
    EXPECT_TRUE(valueOf(ledger.devices()).isEmpty());
}

// Many sightings go in as one transaction: all of them, or, when one is
// refused, none.
TEST_F(DeviceRecords, ManySightingsAtOnceAreAllOrNothing)
{
    Ledger ledger(path());
    const QDateTime t0 = referenceTime();
    ASSERT_LEDGER_OK(ledger.recordSightings(
        {sighting(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("10.0.0.5"), QStringLiteral("2.38.3"), t0),
         sighting(QStringLiteral("02:00:00:00:00:02"), QStringLiteral("10.0.0.6"), QStringLiteral("2.38.3"), t0)}));
    EXPECT_EQ(valueOf(ledger.devices()).size(), 2);

    // Stands second in the list, after a valid sighting of :03. That one could already be written
    // when this one is refused, so a count still at 2 shows that it was taken back.
    DeviceSighting nameless;
    nameless.ipAddress = QStringLiteral("10.0.0.8");
    EXPECT_FALSE(ledger
                     .recordSightings({sighting(QStringLiteral("02:00:00:00:00:03"), QStringLiteral("10.0.0.7"),
                                                QStringLiteral("2.38.3"), t0),
                                       nameless})
                     .ok());
    EXPECT_EQ(valueOf(ledger.devices()).size(), 2);
}

// Forgetting a replaced module removes its device row and every operation of
// it, its restart-pending state with them, and nothing of other devices.
TEST_F(DeviceRecords, ForgetRemovesTheDeviceAndItsOperationsOnly)
{
    Ledger ledger(path());
    const QString replaced = QStringLiteral("02:00:00:00:00:01");
    const QString other = QStringLiteral("02:00:00:00:00:02");
    // Gets an operation but no sighting, so it has no device row. forget() must find and remove it
    // by its operations alone.
    const QString operationsOnly = QStringLiteral("02:00:00:00:00:03");
    // Both devices get the same address and the same kind of ended update, so they differ in
    // nothing but the MAC address. A removal that went by anything else would hit both and fail
    // the checks on the other device.
    for (const QString &mac : {replaced, other}) {
        ASSERT_LEDGER_OK(ledger.recordSighting(sighting(mac, QStringLiteral("10.0.0.5"), {}, {})));
        const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), mac, {}, {})));
        OperationEnd end;
        end.result = QStringLiteral("updated");
        end.verification = QStringLiteral("restart-pending");
        ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
    }
    ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("led"), operationsOnly, {}, {})));
    // Makes sure there is an update to lose; without this, the empty latestUpdate() after
    // forgetting would prove nothing.
    ASSERT_TRUE(valueOf(ledger.latestUpdate(replaced)).has_value());

    // forget() answers whether it removed anything: true for the first call, false for the same
    // module again and for one never recorded, and true for the module with operations only.
    EXPECT_TRUE(valueOf(ledger.forget(QStringLiteral("02:00:00:00:00:01"))));
    EXPECT_FALSE(valueOf(ledger.forget(replaced)));
    EXPECT_FALSE(valueOf(ledger.forget(QStringLiteral("02:00:00:00:00:99"))));
    EXPECT_TRUE(valueOf(ledger.forget(operationsOnly)));

    const QList<DeviceRecord> devices = valueOf(ledger.devices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.at(0).macAddress, other);
    // The filter's fields are the targets, the earliest start and the limit; {} sets no earliest
    // start and 0 no limit, so an empty list means that no operation of this module is left.
    EXPECT_TRUE(valueOf(ledger.history({{replaced}, {}, 0})).isEmpty());
    EXPECT_TRUE(valueOf(ledger.history({{operationsOnly}, {}, 0})).isEmpty());
    EXPECT_EQ(valueOf(ledger.history({{other}, {}, 0})).size(), 1);
    EXPECT_EQ(valueOf(ledger.latestUpdate(replaced)), std::nullopt);
    EXPECT_TRUE(valueOf(ledger.latestUpdate(other)).has_value());
    // Both devices were recorded at this address, so the answer must now come from the one row
    // that remains.
    EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.5"))), other);
}

} // namespace
