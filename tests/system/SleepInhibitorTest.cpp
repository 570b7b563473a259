// SPDX-License-Identifier: MIT
#include "support/FakeLogindTestCase.h"
#include "system/SleepInhibitor.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace std::chrono_literals;

// Checks that SleepInhibitor takes a sleep lock, gives it back and copes with a logind or bus that
// does not respond. The inherited `logind` stands in for the real service and records each call it
// receives, so a test compares the client's held() with what the other side saw. Tests that need
// an answer call serve() first. The first test reads absolute positions, one call at index 0, and
// so has to stay first; the later ones count from the size they find.
class SleepInhibitorTest : public FakeLogindTestCase {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The base set-up has to be called by name; its bus address is needed below.
        FakeLogindTestCase::initTestCase();
        // A failed check in the base returns from the base function alone, so the failure is
        // looked up here.
        if (QTest::currentTestFailed())
            return;
        client.emplace(QDBusConnection::connectToBus(logind.busAddress(), QStringLiteral("client")));
        QVERIFY(client->isConnected());
    }

    // Nothing may be printed when there is no lock to take.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void holdsTheSleepLockUntilReleased()
    {
        QVERIFY(logind.serve());
        SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), wait, *client);

        QVERIFY(inhibitor.held());
        QCOMPARE(logind.calls().size(), 1);
        const InhibitCall call = logind.calls().first();
        QCOMPARE(call.what, QStringLiteral("sleep"));
        QCOMPARE(call.who, QStringLiteral("Who"));
        QCOMPARE(call.why, QStringLiteral("Why"));
        QCOMPARE(call.mode, QStringLiteral("block"));
        QVERIFY(logind.held(0));

        // Releasing by hand must drop the lock while the object still lives.
        inhibitor.release();
        QVERIFY(!inhibitor.held());
        QVERIFY(logind.released(0, 5s));
    }

    void releasesTheLockWhenDestroyed()
    {
        QVERIFY(logind.serve());
        // Calls are appended, so the size before is the index of the next one: after one earlier
        // call, index 1.
        const qsizetype index = logind.calls().size();
        {
            const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), wait, *client);
            QVERIFY(inhibitor.held());
            QVERIFY(logind.held(index));
        }
        QVERIFY(logind.released(index, 5s));
    }

    void asksTheSystemBusByDefault()
    {
        QVERIFY(logind.serve());
        const qsizetype index = logind.calls().size();
        {
            const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"));
            QVERIFY(inhibitor.held());
            QVERIFY(logind.held(static_cast<int>(index)));
        }
        QVERIFY(logind.released(static_cast<int>(index), 5s));
    }

    void givesUpOnALogindThatNeverAnswers()
    {
        QVERIFY(logind.serve());
        logind.hang();
        // The constructor blocks, so it runs on a second thread while this one polls. The limit of
        // 12 s lies between the inhibitor's 1 s and the bus's 25 s.
        const qsizetype before = logind.calls().size();
        // The bus's own time-out is 25 s: a return well before it can only
        // come from the inhibitor's wait.
        auto asking = std::async(std::launch::async, [this] {
            return SleepInhibitor(QStringLiteral("Who"), QStringLiteral("Why"), wait, *client).held();
        });
        QTRY_VERIFY_WITH_TIMEOUT(asking.wait_for(0s) == std::future_status::ready, 12000);
        QVERIFY(!asking.get());
        // One more recorded call shows that the request did arrive and only the answer was
        // lacking.
        QCOMPARE(logind.calls().size(), before + 1);
    }

    void holdsNothingWithoutLogind()
    {
        const qsizetype before = logind.calls().size();
        const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), wait, *client);
        QVERIFY(!inhibitor.held());
        QCOMPARE(logind.calls().size(), before);
    }

    void holdsNothingWithoutABus()
    {
        // A socket path in a fresh, empty directory cannot lead to a bus.
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("no-bus")), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), wait, none);
        QVERIFY(!inhibitor.held());
    }

private:
    // Short, yet long enough for the stand-in to answer on a busy machine.
    static constexpr std::chrono::milliseconds wait{1000};
    // Optional because the connection can be made only once the bus address is known.
    std::optional<QDBusConnection> client;
};

QTEST_GUILESS_MAIN(SleepInhibitorTest)
#include "SleepInhibitorTest.moc"
