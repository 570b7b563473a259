// SPDX-License-Identifier: MIT
#include <QCoreApplication>

#include <gtest/gtest.h>

// Qt SQL loads its SQLite driver as a plug-in, which takes an application object.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ledger-test"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
