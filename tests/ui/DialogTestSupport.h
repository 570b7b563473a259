// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceEntry.h"
#include "ui/CTamselDlg.h"
#include "channel/TextTable.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

// Three modules as a scan lists them; A1 and B2 run the updatable version.
inline DeviceTable threeRows()
{
    return {
        {QStringLiteral("Wifly-GSX-A1"), QStringLiteral("127.0.4.2"), QStringLiteral("Infrastructure"),
         QStringLiteral("2.38.3"), AccessMode::Infrastructure},
        {QStringLiteral("Wifly-GSX-B2"), QStringLiteral("127.0.4.3"), QStringLiteral("Access Point"),
         QStringLiteral("2.38.3"), AccessMode::AccessPoint},
        {QStringLiteral("Wifly-GSX-C3"), QStringLiteral("127.0.4.4"), QStringLiteral("Pass Locked"),
         QStringLiteral("2.40.1"), AccessMode::PasswordLocked},
    };
}

template <typename Widget> Widget *control(QWidget &dialog, const char *name)
{
    return dialog.findChild<Widget *>(QLatin1StringView(name));
}

// A numbered text as a label shows it: one LF per line break.
inline QString shownText(int number)
{
    return loadText(number).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Waits until the worker has ended and the dialog has handled everything it
// posted, so that the wait dialog has opened and closed again.
inline bool waitUntilIdle(CTamselDlg &dialog, int timeoutMs = 20000)
{
    if (!QTest::qWaitFor([&] { return !dialog.workerRunning(); }, timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return !dialog.waitDlg.isOpen();
}
