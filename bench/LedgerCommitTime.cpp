// SPDX-License-Identifier: MIT
#include "LedgerCommitTime.h"

#include "BenchReport.h"

#include "ledger/Ledger.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

void recordSighting(Ledger &ledger, int device)
{
    // The number becomes the last byte of both addresses: device 10 gives 02:00:00:00:00:0a and
    // 10.0.0.10. From 256 on the addresses repeat.
    const DeviceSighting sighting{QStringLiteral("02:00:00:00:00:%1").arg(device % 256, 2, 16, QLatin1Char('0')),
                                  QStringLiteral("probe"),
                                  QStringLiteral("10.0.0.%1").arg(device % 256),
                                  QStringLiteral("2.38.3"),
                                  QStringLiteral("infrastructure"),
                                  QDateTime::currentDateTimeUtc()};
    if (const LedgerStatus written = ledger.recordSighting(sighting); !written.ok())
        fail(QStringLiteral("the ledger probe could not write: ") + written.error().message);
}

} // namespace

double medianLedgerCommitMs(const QString &folder, int commits)
{
    Ledger ledger(QDir(folder).filePath(QStringLiteral("commit-probe.sqlite")));
    // Device 0 is written outside the timing, so that setting up the file does not count. The loop
    // starts at 1 and thus writes new addresses for up to 255 commits.
    recordSighting(ledger, 0);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 1; i <= commits; ++i) {
        timer.start();
        recordSighting(ledger, i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // An even count takes the upper of the two middle values: 50 commits give element 25, the 26th
    // smallest. At least one commit is required, as at() throws on an empty vector.
    return times.at(times.size() / 2);
}
