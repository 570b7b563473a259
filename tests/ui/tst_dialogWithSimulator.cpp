// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "ModalDriver.h"

#include "DeviceSimulator.h"
#include "app/NetworkDeviceOperations.h"
#include "channel/CommandChannel.h"
#include "support/FreePort.h"
#include "support/TestTiming.h"
#include "ui/passwordDialog.h"
#include "update/FirmwareSettings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <optional>

// The main dialog driving the program's real device operations against a
// simulated module on 127.0.4.x: the hand-overs between the worker, the GUI
// thread and the user as the operations really make them.
class TestDialogWithSimulator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scanLedCheckAndUpdate();
    void adHocRowIsRefusedWithoutConnecting();
};

namespace {

const QString moduleIp = QStringLiteral("127.0.4.2");

// Settings that let an update start.
FirmwareSettings usableSettings()
{
    FirmwareSettings settings;
    settings.firmwareServerHost = QStringLiteral("ftp.example.net");
    settings.firmwareServerPassword = QStringLiteral("test-only-pass");
    settings.reachabilityHost = QStringLiteral("ping.example.net");
    return settings;
}

} // namespace

void TestDialogWithSimulator::scanLedCheckAndUpdate()
{
    SimulatedDevice device;
    device.ip = moduleIp;
    device.announceIntervalMs = 100;
    DeviceSimulator simulator;
    const quint16 announcementPort = freeUdpPort();
    QVERIFY(announcementPort != 0);
    QString error;
    QVERIFY2(simulator.start({device}, 0, announcementPort, &error), qPrintable(error));
    const ScopedFastTiming fastTiming(simulator.commandPort(), announcementPort);

    CommandChannel channel;
    NetworkDeviceOperations operations(channel, usableSettings());
    CTamselDlg dialog(operations);

    int passwordDialogs = 0;
    ModalDriver driver([&passwordDialogs](QWidget *modal) {
        auto *asking = qobject_cast<passwordDialog *>(modal);
        if (!asking)
            return false;
        ++passwordDialogs;
        QTest::keyClicks(control<QLineEdit>(*asking, "IDC_PASSWORD"), QStringLiteral("pw"));
        control<QPushButton>(*asking, "IDOK")->click();
        return true;
    });

    dialog.show();
    QVERIFY(waitUntilIdle(dialog, 60000));
    auto *list = control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    const QStringList cells{row->text(0), row->text(1), row->text(2), row->text(3)};
    QCOMPARE(cells, QStringList({QStringLiteral("Wifly-GSX-cd"), moduleIp, loadText(TextId::Infrastructure), QStringLiteral("2.38.3")}));
    QVERIFY(driver.messageTexts.isEmpty());

    // From now on the module wants a password.
    device.password = QStringLiteral("pw");
    device.announceIntervalMs = 0;
    QVERIFY2(simulator.start({device}, simulator.commandPort(), 0, &error), qPrintable(error));

    // LED check on the GUI thread: asked once, the timer's login reuses it.
    row->setSelected(true);
    control<QPushButton>(dialog, "IDC_CHECK_LED")->click();
    QCOMPARE(passwordDialogs, 1);
    QVERIFY(QTest::qWaitFor([&] { return simulator.ledToggles(moduleIp) == 2; }, 10000));
    QVERIFY(!simulator.ledBlinking(moduleIp));

    // The update on its worker logs in with the password held since then.
    control<QPushButton>(dialog, "IDC_UPDATE_FIRMWARE")->click();
    QVERIFY(waitUntilIdle(dialog, 60000));
    QCOMPARE(driver.messageTexts, QStringList{shownText(TextId::UpdateSucceeded)});
    QCOMPARE(passwordDialogs, 1);
    QVERIFY(simulator.commands(moduleIp).contains(QStringLiteral("ftp update")));
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(!channel.isOpen());
}

// The row's access mode reaches the update as the scan found it, whatever
// its text: an ad-hoc module is refused before any connection is made.
void TestDialogWithSimulator::adHocRowIsRefusedWithoutConnecting()
{
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.4.6");
    device.ioValue = 0x0A00; // hardware mode bit on firmware 2.38.3: ad-hoc
    device.announceIntervalMs = 100;
    DeviceSimulator simulator;
    const quint16 announcementPort = freeUdpPort();
    QVERIFY(announcementPort != 0);
    QString error;
    QVERIFY2(simulator.start({device}, 0, announcementPort, &error), qPrintable(error));
    const ScopedFastTiming fastTiming(simulator.commandPort(), announcementPort);

    CommandChannel channel;
    NetworkDeviceOperations operations(channel, usableSettings());
    CTamselDlg dialog(operations);
    ModalDriver driver;
    dialog.show();
    QVERIFY(waitUntilIdle(dialog, 60000));
    auto *list = control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(2), loadText(TextId::AdHoc));
    const int scanConnections = simulator.connections(device.ip);

    list->topLevelItem(0)->setSelected(true);
    control<QPushButton>(dialog, "IDC_UPDATE_FIRMWARE")->click();
    QVERIFY(waitUntilIdle(dialog, 60000));
    QCOMPARE(driver.messageTexts, QStringList{shownText(TextId::NoInternetAccess)});
    QCOMPARE(simulator.connections(device.ip), scanConnections);
}

QTEST_MAIN(TestDialogWithSimulator)
#include "tst_dialogWithSimulator.moc"
