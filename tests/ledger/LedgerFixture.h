// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/Ledger.h"
#include "support/GTestNames.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

// A ledger result that must be ok, with its error's message when it is not.
#define EXPECT_LEDGER_OK(call)                                                                                   \
    do {                                                                                                       \
        const auto &ledgerResult = (call);                                                                      \
        EXPECT_TRUE(ledgerResult.ok()) << ledgerResult.error().message.toStdString();                         \
    } while (false)
#define ASSERT_LEDGER_OK(call)                                                                                   \
    do {                                                                                                       \
        const auto &ledgerResult = (call);                                                                      \
        ASSERT_TRUE(ledgerResult.ok()) << ledgerResult.error().message.toStdString();                         \
    } while (false)

// The value of a result that must be ok; the test fails and gets a default otherwise.
template <typename T> T valueOf(const LedgerResult<T> &result)
{
    EXPECT_TRUE(result.ok()) << (result.ok() ? std::string() : result.error().message.toStdString());
    return result.ok() ? result.value() : T{};
}

// Each test in a folder of its own.
class LedgerTest : public testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("ledger.sqlite")); }
    QString inFolder(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
};

// Plain SQL on a ledger file from the test's own thread, beside the ledger's
// connection: to look at what the ledger wrote and to make files it meets.
class RawDatabase {
public:
    explicit RawDatabase(const QString &path);
    ~RawDatabase();
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    // Fails the test when the statement fails.
    void exec(const QString &sql);
    QVariant value(const QString &sql);
    QSqlDatabase &connection() { return db; }

private:
    QString name;
    QSqlDatabase db;
};

// An operation of `kind` on a device, started at `started`.
OperationStart operationStart(const QString &kind, const QString &mac, const QString &ip, const QDateTime &started);
// A verification decided by `by` ("watch" or "sighting"), now.
VerificationRecord verification(qint64 id, const QString &word, const QString &versionAfter = {},
                                const QString &by = QStringLiteral("watch"));
// A fixed moment for records that need one.
QDateTime referenceTime();
// Writes `byte` over the file from `offset` to its end.
void overwriteFrom(const QString &path, qint64 offset, char byte);
