// SPDX-License-Identifier: MIT
#include "support/FakeLogind.h"
#include "system/SleepInhibitor.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class SleepInhibitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(logind.start(&error), qPrintable(error));
        client.emplace(QDBusConnection::connectToBus(logind.busAddress(), QStringLiteral("client")));
        QVERIFY(client->isConnected());
    }

    // Nothing may be printed when there is no lock to take.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanup() { logind.withdraw(); }

    void holdsTheSleepLockUntilReleased()
    {
        QVERIFY(logind.serve());
        SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), *client);

        QVERIFY(inhibitor.held());
        QCOMPARE(logind.calls().size(), 1);
        const InhibitCall call = logind.calls().first();
        QCOMPARE(call.what, QStringLiteral("sleep"));
        QCOMPARE(call.who, QStringLiteral("Who"));
        QCOMPARE(call.why, QStringLiteral("Why"));
        QCOMPARE(call.mode, QStringLiteral("block"));
        QVERIFY(logind.held(0));

        inhibitor.release();
        QVERIFY(!inhibitor.held());
        QVERIFY(logind.released(0, 5s));
    }

    void releasesTheLockWhenDestroyed()
    {
        QVERIFY(logind.serve());
        const qsizetype index = logind.calls().size();
        {
            const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), *client);
            QVERIFY(inhibitor.held());
            QVERIFY(logind.held(index));
        }
        QVERIFY(logind.released(index, 5s));
    }

    void holdsNothingWithoutLogind()
    {
        const qsizetype before = logind.calls().size();
        const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), *client);
        QVERIFY(!inhibitor.held());
        QCOMPARE(logind.calls().size(), before);
    }

    void holdsNothingWithoutABus()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("no-bus")), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        const SleepInhibitor inhibitor(QStringLiteral("Who"), QStringLiteral("Why"), none);
        QVERIFY(!inhibitor.held());
    }

private:
    FakeLogind logind;
    std::optional<QDBusConnection> client;
};

QTEST_GUILESS_MAIN(SleepInhibitorTest)
#include "SleepInhibitorTest.moc"
