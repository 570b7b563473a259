// SPDX-License-Identifier: MIT
// history(): which operations a filter gives, and in which order.
#include "LedgerFixture.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Five operations on record, numbered 1 to 5 in the order they were begun.
// Operations 4 and 5 started at the same moment.
struct Begun {
    QString mac;
    QString ip;
    int minutes; // after referenceTime()
};
const std::vector<Begun> begun{
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("10.0.0.1"), 0},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("10.0.0.2"), 60},
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("10.0.0.3"), 120},
    {QString(), QStringLiteral("10.0.0.1"), 180},
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("10.0.0.1"), 180},
};

struct HistoryCase {
    std::string name;
    QStringList targets;
    int sinceMinutes = -1; // -1: no bound
    int limit = 0;
    std::vector<int> expected; // numbers of the operations, in the order given
};

class History : public LedgerTest, public testing::WithParamInterface<HistoryCase> {
};

TEST_P(History, GivesTheMatchingOperationsNewestFirst)
{
    Ledger ledger(path());
    std::vector<qint64> ids;
    // The position in ids is the operation's number less one, so the operations must be begun in
    // the order of the table.
    for (const Begun &operation : begun) {
        ids.push_back(valueOf(ledger.beginOperation(operationStart(
            QStringLiteral("update"), operation.mac, operation.ip, referenceTime().addSecs(60 * operation.minutes)))));
    }
    HistoryFilter filter;
    filter.targets = GetParam().targets;
    // 0 would be a real bound, the reference time itself, which is why "no bound" is -1 and the
    // filter's field is then left as it was built.
    if (GetParam().sinceMinutes >= 0)
        filter.since = referenceTime().addSecs(60 * GetParam().sinceMinutes);
    filter.limit = GetParam().limit;

    // Turns the ids back into the numbers 1 to 5, so the expected lists do not depend on the ids
    // the ledger hands out. An id that was never begun gives 6, which is in no expected list.
    std::vector<int> numbers;
    for (const OperationRecord &record : valueOf(ledger.history(filter)))
        numbers.push_back(int(std::find(ids.cbegin(), ids.cend(), record.id) - ids.cbegin()) + 1);
    EXPECT_EQ(numbers, GetParam().expected);
}

// Targets widen the result, any one of them is enough; the time bound and the limit narrow it. In
// "all_three" the MAC address gives 5, 3, 1, the bound at 60 minutes drops 1, and the limit of 1
// leaves 5. Where 4 and 5 tie on their start, the one begun later comes first.
INSTANTIATE_TEST_SUITE_P(
    Filters, History,
    testing::Values(HistoryCase{"everything", {}, -1, 0, {5, 4, 3, 2, 1}},
                    HistoryCase{"one_mac", {QStringLiteral("02:00:00:00:00:0a")}, -1, 0, {5, 3, 1}},
                    HistoryCase{"mac_in_capitals", {QStringLiteral("02:00:00:00:00:0A")}, -1, 0, {5, 3, 1}},
                    HistoryCase{"one_ip", {QStringLiteral("10.0.0.1")}, -1, 0, {5, 4, 1}},
                    HistoryCase{"mac_or_ip", {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("10.0.0.3")}, -1, 0, {3, 2}},
                    HistoryCase{"since_is_inclusive", {}, 120, 0, {5, 4, 3}},
                    HistoryCase{"limit", {}, -1, 2, {5, 4}},
                    HistoryCase{"all_three", {QStringLiteral("02:00:00:00:00:0a")}, 60, 1, {5}},
                    HistoryCase{"unknown_target", {QStringLiteral("02:00:00:00:00:99"), QStringLiteral("10.9.9.9")}, -1, 0, {}}),
    caseName<HistoryCase>);

using HistoryOfMissingLedger = LedgerTest;

// Reading a ledger that does not exist finds nothing and makes no file.
TEST_F(HistoryOfMissingLedger, FindsNothingAndCreatesNothing)
{
    const QString missing = inFolder(QStringLiteral("not/yet/ledger.sqlite"));
    {
        // The inner block destroys the ledger before the folder is checked, so closing it is
        // covered too.
        Ledger ledger(missing);
        EXPECT_TRUE(valueOf(ledger.history()).isEmpty());
        EXPECT_TRUE(valueOf(ledger.devices()).isEmpty());
        EXPECT_EQ(valueOf(ledger.lastMacAtAddress(QStringLiteral("10.0.0.1"))), std::nullopt);
        EXPECT_EQ(valueOf(ledger.latestUpdate(QStringLiteral("02:00:00:00:00:01"))), std::nullopt);
        // Forgetting would be a write, but with no ledger there is nothing to remove: it answers
        // false instead of making a file.
        EXPECT_FALSE(valueOf(ledger.forget(QStringLiteral("02:00:00:00:00:01"))));
    }
    // Looks for the topmost missing folder; if that is absent, so is whatever would lie below it.
    EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("not"))));
}

} // namespace
