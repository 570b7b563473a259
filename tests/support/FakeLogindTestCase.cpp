// SPDX-License-Identifier: MIT
#include "support/FakeLogindTestCase.h"

#include <QTest>

// Prepares the private bus once and clears it between tests; a failed start returns before the
// variable is set.
void FakeLogindTestCase::initTestCase()
{
    QString error;
    QVERIFY2(logind.start(&error), qPrintable(error));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.busAddress().toUtf8());
}

void FakeLogindTestCase::cleanup()
{
    logind.withdraw();
}
