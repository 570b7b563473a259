// SPDX-License-Identifier: MIT
// The program's update holds the PC awake: a logind sleep lock from its start
// to its end, whatever the result; without logind it runs as before.
#include "DeviceSimulator.h"
#include "app/NetworkDeviceOperations.h"
#include "channel/CommandChannel.h"
#include "channel/TextId.h"
#include "support/FakeLogindTestCase.h"
#include "support/FakeOwner.h"
#include "support/TestTiming.h"

#include <QRegularExpression>
#include <QTest>

#include <future>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A loopback address, so the traffic stays on this machine. The simulated device and the owner's
// update request must both use it to meet.
const QString moduleIp = QStringLiteral("127.0.5.40");

// Notes whether the newest lock was held when the result message came.
class LockWatchingOwner : public FakeOwner {
public:
    explicit LockWatchingOwner(const FakeLogind &watched) : logind(watched) {}
    void showMessage(int textNumber) override
    {
        FakeOwner::showMessage(textNumber);
        const qsizetype calls = logind.calls().size();
        // The newest call has index size - 1, so after 3 calls held(2) is asked. With no calls the
        // test short-circuits to false and no index of -1 is used.
        heldAtMessage = calls > 0 && logind.held(static_cast<int>(calls - 1));
    }
    // Each message overwrites this, so it tells about the last one. The tests also check that
    // there was exactly one message.
    bool heldAtMessage = false;

private:
    // Only a reference, so the fake must outlive the owner.
    const FakeLogind &logind;
};

} // namespace

// The tests share one pattern: startModule() sets up simulator, timing and settings, the fake
// logind is put in the wanted state, and an update runs with a LockWatchingOwner. The owner's
// messages, the recorded inhibit calls and, for refusals, the simulator's connections are then
// compared with what was expected.
class UpdateSleepLockTest : public FakeLogindTestCase {
    Q_OBJECT

private slots:
    void cleanup()
    {
        FakeLogindTestCase::cleanup();
        // The connection is closed while the simulator still serves its other end; the timing,
        // built on the simulator's port, goes before the simulator stops.
        commandChannel().closeConnection();
        fastTiming.reset();
        simulator.stop();
    }

    void holdsTheLockWhileTheUpdateRuns_data()
    {
        QTest::addColumn<bool>("bootImageOk");
        QTest::addColumn<int>("result");
        QTest::newRow("succeeded") << true << int(TextId::UpdateSucceeded);
        // The failing row matters as much as the other: the lock has to be released after a failed
        // update too.
        QTest::newRow("failed") << false << int(TextId::UpdateFailed);
    }

    void holdsTheLockWhileTheUpdateRuns()
    {
        QFETCH(bool, bootImageOk);
        QFETCH(int, result);
        startModule(bootImageOk);
        QVERIFY(logind.serve());
        // Calls are counted from here rather than from zero. If 2 were already recorded, the
        // update's own call is number 2 and the size must become 3.
        const qsizetype index = logind.calls().size();

        LockWatchingOwner owner(logind);
        owner.updateIp = moduleIp;
        owner.updateMode = AccessMode::Infrastructure;
        NetworkDeviceOperations(commandChannel(), settings).runFirmwareUpdate(owner);

        QCOMPARE(owner.messages, QList<int>{result});
        QCOMPARE(logind.calls().size(), index + 1);
        const InhibitCall call = logind.calls().at(index);
        QCOMPARE(call.what, QStringLiteral("sleep"));
        QCOMPARE(call.who, QStringLiteral("TAMSEL Firmup Utility"));
        QVERIFY2(call.why.contains(QStringLiteral("firmware update")), qPrintable(call.why));
        QCOMPARE(call.mode, QStringLiteral("block"));
        // The lock must last until the user is told the result, not just until the transfer is
        // over.
        QVERIFY(owner.heldAtMessage);
        // The release is given up to 5 s to show, as it need not be visible the moment the update
        // returns.
        QVERIFY(logind.released(static_cast<int>(index), 5s));
    }

    // Refusals that make no connection come at once, without asking logind.
    void refusedUpdateNeverAsksForTheLock_data()
    {
        QTest::addColumn<bool>("adHoc");
        QTest::addColumn<bool>("settingsUsable");
        QTest::addColumn<int>("result");
        QTest::newRow("ad-hoc device") << true << true << int(TextId::NoInternetAccess);
        QTest::newRow("settings unusable") << false << false << int(TextId::ReadFailed);
    }

    void refusedUpdateNeverAsksForTheLock()
    {
        QFETCH(bool, adHoc);
        QFETCH(bool, settingsUsable);
        QFETCH(int, result);
        startModule(true);
        // Must come after startModule(), which replaces the settings and would wipe this entry.
        if (!settingsUsable)
            settings.readProblems.append(
                SettingsProblem{QStringLiteral("tamsel-firmup.conf"), 1, TextId::SettingsNotKeyValue, {}});
        // logind is available here, so an unchanged call count means that the update did not ask,
        // not that nobody could answer.
        QVERIFY(logind.serve());
        const qsizetype before = logind.calls().size();

        LockWatchingOwner owner(logind);
        owner.updateIp = moduleIp;
        owner.updateMode = adHoc ? AccessMode::AdHoc : AccessMode::Infrastructure;
        NetworkDeviceOperations(commandChannel(), settings).runFirmwareUpdate(owner);

        QCOMPARE(owner.messages, QList<int>{result});
        QCOMPARE(logind.calls().size(), before);
        // Shows that the refusal came before any contact with the module.
        QCOMPARE(simulator.connections(moduleIp), 0);
    }

    void hungLogindHoldsTheUpdateOnlyBriefly()
    {
        startModule(true);
        QVERIFY(logind.serve());
        // Set after serve(), so the service is there and receives the request but does not answer
        // it.
        logind.hang();
        const qsizetype before = logind.calls().size();

        LockWatchingOwner owner(logind);
        owner.updateIp = moduleIp;
        owner.updateMode = AccessMode::Infrastructure;
        // The update gets a thread of its own so that this one can time it. The limit of 12 s lies
        // well above the 1 s wait for the lock and well below 25 s, so it tells the two apart. The
        // owner is declared before the future, whose destructor waits for the thread, so the
        // thread never outlives the owner it uses.
        auto update = std::async(std::launch::async, [this, &owner] {
            NetworkDeviceOperations(commandChannel(), settings, nullptr, SystemTiming{.sleepLockWait = 1000ms})
                .runFirmwareUpdate(owner);
        });
        // Without a wait of its own the lock would hold the update for the
        // bus's time-out of 25 s.
        QTRY_VERIFY_WITH_TIMEOUT(update.wait_for(0s) == std::future_status::ready, 12000);
        QCOMPARE(owner.messages, QList<int>{TextId::UpdateSucceeded});
        // The request was made and given up on: one more call, yet no lock held at the message.
        QCOMPARE(logind.calls().size(), before + 1);
        QVERIFY(!owner.heldAtMessage);
    }

    void updatesAsBeforeWithoutLogind()
    {
        // Any warning fails the test, so a system without logind must be handled silently. serve()
        // is deliberately not called here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        startModule(true);
        const qsizetype before = logind.calls().size();
        LockWatchingOwner owner(logind);
        owner.updateIp = moduleIp;
        owner.updateMode = AccessMode::Infrastructure;
        NetworkDeviceOperations(commandChannel(), settings).runFirmwareUpdate(owner);

        QCOMPARE(owner.messages, QList<int>{TextId::UpdateSucceeded});
        QCOMPARE(logind.calls().size(), before);
    }

private:
    // A module that stores a new boot image, and settings that let an update start.
    void startModule(bool bootImageOk)
    {
        SimulatedDevice device;
        device.ip = moduleIp;
        device.announceIntervalMs = 0;
        device.listing = "ls\r\n 12   61  3   wifly-GSX-400.img\r\n<4.00> ";
        // Decides the outcome of an update that gets this far: true leads to UpdateSucceeded,
        // false to UpdateFailed.
        device.bootImageOk = bootImageOk;
        QString error;
        QVERIFY2(simulator.start({device}, 0, 0, &error), qPrintable(error));
        // The command port is known only once the simulator has started, hence the order.
        fastTiming.emplace(simulator.commandPort());
        // Starts from defaults, so a problem appended by an earlier test does not block this one.
        settings = FirmwareSettings();
        settings.firmwareServerHost = QStringLiteral("ftp.example.net");
        settings.firmwareServerPassword = QStringLiteral("test-only-pass");
        settings.reachabilityHost = QStringLiteral("ping.example.net");
    }

    DeviceSimulator simulator;
    // Optional because it needs the port of a running simulator, and so that cleanup() can end it
    // early.
    std::optional<ScopedFastTiming> fastTiming;
    FirmwareSettings settings;
};

QTEST_GUILESS_MAIN(UpdateSleepLockTest)
#include "UpdateSleepLockTest.moc"
