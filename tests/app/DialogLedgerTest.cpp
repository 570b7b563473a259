// SPDX-License-Identifier: MIT
// The dialog's device work as the ledger keeps it: the devices a scan lists,
// and each update and LED check with the MAC address the scan found. A
// ledger that cannot be written says so once and stops nothing. The dialog
// hands its records to the ledger's own thread: the GUI thread never waits
// for the disk.
#include "DeviceSimulator.h"
#include "app/NetworkDeviceOperations.h"
#include "channel/CommandChannel.h"
#include "channel/TextId.h"
#include "fleet/RunLedger.h"
#include "ledger/Ledger.h"
#include "support/FakeOwner.h"
#include "support/FreePort.h"
#include "support/TestTiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {
const QString moduleIp = QStringLiteral("127.0.5.50");
const QString moduleMac = QStringLiteral("00:06:66:12:ab:50");
} // namespace

class DialogLedgerTest : public QObject {
    Q_OBJECT

private:
    // What the dialog does with the one module: a scan, an update and two
    // LED checks, each of which succeeds.
    void scanUpdateAndBlinkTwice(RunLedger &ledger)
    {
        CommandChannel channel;
        NetworkDeviceOperations operations(channel, settings, &ledger);
        FakeOwner owner;
        operations.scanDevices(owner);
        QCOMPARE(owner.list.size(), 1);

        owner.updateIp = moduleIp;
        owner.updateMode = AccessMode::Infrastructure;
        operations.runFirmwareUpdate(owner);
        QCOMPARE(owner.messages, QList<int>{TextId::UpdateSucceeded});
        QCOMPARE(operations.toggleLed(owner, moduleIp), 0);
        QCOMPARE(operations.toggleLed(owner, moduleIp), 0);
    }

private slots:
    void init()
    {
        const quint16 announcementPort = freeUdpPort();
        QVERIFY(announcementPort != 0);
        SimulatedDevice device;
        device.ip = moduleIp;
        device.mac = moduleMac;
        device.announceIntervalMs = 100;
        device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
        device.versionAfterUpdate = QStringLiteral("4.41");
        QString error;
        QVERIFY2(simulator.start({device}, 0, announcementPort, &error), qPrintable(error));
        fastTiming.emplace(simulator.commandPort(), announcementPort);
        settings.firmwareServerHost = QStringLiteral("ftp.example.invalid");
        settings.firmwareServerPassword = QStringLiteral("test-ftp-pass");
        settings.reachabilityHost = QStringLiteral("ping.example.invalid");
    }

    void cleanup()
    {
        fastTiming.reset();
        simulator.stop();
    }

    void recordsWhatTheDialogDoes()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("state/ledger.sqlite"));
        QStringList said;
        {
            Ledger book(path);
            RunLedger ledger(&book, {}, {}, [&](const LedgerProblem &problem) { said.append(problem.message); });
            scanUpdateAndBlinkTwice(ledger);
            if (QTest::currentTestFailed())
                return;
        } // what is handed over is written before the ledger goes
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));

        Ledger reading(path);
        const auto devices = reading.devices();
        QVERIFY(devices.ok());
        QCOMPARE(devices.value().size(), 1);
        QCOMPARE(devices.value().first().macAddress, moduleMac);
        QCOMPARE(devices.value().first().ipAddress, moduleIp);
        const auto history = reading.history();
        QVERIFY(history.ok());
        QCOMPARE(history.value().size(), 2);
        const OperationRecord led = history.value().at(0);
        const OperationRecord update = history.value().at(1);
        QCOMPARE(led.kind, QStringLiteral("led"));
        QCOMPARE(led.result, QStringLiteral("ok"));
        QCOMPARE(led.state, OperationState::Ended);
        QCOMPARE(update.kind, QStringLiteral("update"));
        QCOMPARE(update.macAddress, moduleMac);
        QCOMPARE(update.versionBefore, QStringLiteral("2.38.3"));
        QCOMPARE(update.result, QStringLiteral("updated"));
        QCOMPARE(update.path, QStringLiteral("boot-image"));
        QVERIFY(update.changed);
    }

    // The dialog does not watch a module after its update: the next scan that
    // hears it on its new firmware confirms the update on record.
    void aLaterScanConfirmsTheUpdate()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("ledger.sqlite"));
        {
            Ledger book(path);
            RunLedger ledger(&book, {}, {}, {});
            scanUpdateAndBlinkTwice(ledger);
            if (QTest::currentTestFailed())
                return;
            const auto unverified = book.latestUpdate(moduleMac); // after what was handed over before
            QVERIFY(unverified.ok() && unverified.value());
            QCOMPARE(unverified.value()->verification, QStringLiteral("not-checked"));
            CommandChannel channel;
            NetworkDeviceOperations operations(channel, settings, &ledger);
            FakeOwner owner;
            operations.scanDevices(owner);
            QCOMPARE(owner.list.size(), 1);
            QCOMPARE(owner.list.first().version, QStringLiteral("4.41"));
        }
        Ledger reading(path);
        const auto latest = reading.latestUpdate(moduleMac);
        QVERIFY(latest.ok() && latest.value());
        QCOMPARE(latest.value()->verification, QStringLiteral("confirmed"));
        QCOMPARE(latest.value()->versionAfter, QStringLiteral("4.41"));
        QCOMPARE(latest.value()->verifiedBy, QStringLiteral("sighting"));
        QCOMPARE(reading.devices().value().first().version, QStringLiteral("4.41"));
    }

    // Another program holds the ledger's write lock: the LED check on the GUI
    // thread goes on at once, and its record follows once the lock is gone.
    void theGuiThreadNeverWaitsForTheLedger()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("ledger.sqlite"));
        Ledger book(path, LedgerTiming{.busyWait = 5000ms});
        QVERIFY(book.recordSightings({}).ok()); // the file and its tables
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        {
            RunLedger ledger(&book, {}, {}, {});
            CommandChannel channel;
            NetworkDeviceOperations operations(channel, settings, &ledger);
            FakeOwner owner;
            QElapsedTimer took;
            took.start();
            QCOMPARE(operations.toggleLed(owner, moduleIp), 0);
            QCOMPARE(operations.toggleLed(owner, moduleIp), 0);
            QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        const auto history = book.history();
        QVERIFY(history.ok());
        QCOMPARE(history.value().size(), 1);
        QCOMPARE(history.value().first().kind, QStringLiteral("led"));
        QCOMPARE(history.value().first().state, OperationState::Ended);
    }

    void aLedgerThatCannotBeWrittenStopsNothing()
    {
        QTemporaryDir directory;
        QFile blocker(directory.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QStringList said;
        {
            Ledger book(blocker.fileName() + QStringLiteral("/ledger.sqlite"));
            RunLedger ledger(&book, {}, {}, [&](const LedgerProblem &problem) { said.append(problem.message); });
            scanUpdateAndBlinkTwice(ledger);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("cannot use the ledger ")), qPrintable(said.first()));
    }

private:
    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fastTiming;
    FirmwareSettings settings;
};

QTEST_GUILESS_MAIN(DialogLedgerTest)
#include "DialogLedgerTest.moc"
