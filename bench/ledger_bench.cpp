// SPDX-License-Identifier: MIT
// The ledger with 100,000 operations: how long history() takes for one
// device, in the library and as `tamsel-firmup-cli history MAC --json`, and
// what a write costs on a RAM disk and on the disk. Prints its figures; it
// fails only when a ledger call or the program fails.
#include "BenchReport.h"
#include "MeasuredProcess.h"
#include "ProgramEnvironment.h"

#include "ledger/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int devices = 1000;
constexpr int operationsPerDevice = 100;
constexpr int fillThreads = 8;
constexpr int measuredReads = 50;
constexpr int diskOperations = 200;
constexpr int programRuns = 9;

QString macOf(int device)
{
    return QStringLiteral("02:00:00:00:%1:%2").arg(device / 256, 2, 16, QLatin1Char('0')).arg(device % 256, 2, 16, QLatin1Char('0'));
}

template <typename T> const T &orFail(const LedgerResult<T> &result)
{
    if (!result.ok())
        fail(result.error().message);
    return result.value();
}

// One update of `device`, begun and ended: two write transactions.
void recordUpdate(Ledger &ledger, int device, const QDateTime &started)
{
    OperationStart start;
    start.kind = QStringLiteral("update");
    start.started = started;
    start.macAddress = macOf(device);
    start.ipAddress = QStringLiteral("10.0.%1.%2").arg(device / 256).arg(device % 256);
    start.versionBefore = QStringLiteral("2.38.3");
    const qint64 id = orFail(ledger.beginOperation(start));
    OperationEnd end;
    end.ended = started.addSecs(40);
    end.result = QStringLiteral("updated");
    end.path = QStringLiteral("boot-image");
    end.changed = true;
    end.verification = QStringLiteral("confirmed");
    end.versionAfter = QStringLiteral("2.45.1");
    orFail(ledger.completeOperation(id, end));
}

// Milliseconds of each call, sorted.
template <typename Call> std::vector<double> timed(int count, Call call)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        call(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

double median(const std::vector<double> &sorted)
{
    return sorted.at(sorted.size() / 2);
}

// A folder on a RAM disk when there is one: filling 200,000 transactions
// through fsync on a disk would take long and measure the disk.
QString fillBase()
{
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isValid() && shm.fileSystemType() == "tmpfs")
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

// The program's history of one device, as a fleet admin asks for it: its
// start, the read and the JSON. Gives the run; fails unless the program ended
// well and listed exactly that device's operations.
MeasuredRun programHistory(const ProgramEnvironment &environment, const QString &stateHome,
                           const QString &ledgerPath, int device)
{
    const QString mac = macOf(device);
    const QStringList arguments{QStringLiteral("history"), mac, QStringLiteral("--json"), QStringLiteral("--ledger"),
                                ledgerPath};
    MeasuredRun run = runMeasured(QStringLiteral(TAMSEL_FIRMUP_CLI), arguments, environment.entries(stateHome));
    const QJsonArray operations =
        QJsonDocument::fromJson(run.standardOutput).object().value(QStringLiteral("operations")).toArray();
    const bool onlyThatDevice = std::all_of(operations.begin(), operations.end(), [&mac](const QJsonValue &operation) {
        return operation.toObject().value(QStringLiteral("macAddress")).toString() == mac;
    });
    if (run.exitStatus != 0 || operations.size() != operationsPerDevice || !onlyThatDevice)
        fail(QStringLiteral("tamsel-firmup-cli %1 ended with status %2 and listed %3 operations (%4 of %5 only): %6")
                 .arg(arguments.join(u' '))
                 .arg(run.exitStatus)
                 .arg(operations.size())
                 .arg(onlyThatDevice ? QStringLiteral("all") : QStringLiteral("not all"), mac)
                 .arg(QString::fromLocal8Bit(run.standardError.right(2000))));
    return run;
}

// The same from the ledger where a user keeps it, on the disk: a copy of the
// filled one in the temporary directory.
void programHistoryFigures(const QString &filledPath)
{
    QTemporaryDir onDisk(QDir::tempPath() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    const QString path = onDisk.filePath(QStringLiteral("ledger.sqlite"));
    if (!QFile::copy(filledPath, path))
        fail(QStringLiteral("cannot copy the ledger to %1").arg(path));
    const ProgramEnvironment environment;
    const QString stateHome = onDisk.filePath(QStringLiteral("state"));
    note("ledger_cli_history_folder", onDisk.path());
    programHistory(environment, stateHome, path, 0); // not counted: the program's files and the ledger's come into memory
    std::vector<double> times;
    std::vector<double> peaks;
    for (int i = 1; i <= programRuns; ++i) {
        const MeasuredRun run = programHistory(environment, stateHome, path, i * 97 % devices);
        times.push_back(run.wallMs);
        peaks.push_back(double(run.peakRssKb));
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    figure("ledger_cli_history_runs", programRuns, 0);
    figure("ledger_cli_history_one_mac_ms", median(times), 1);
    figure("ledger_cli_history_one_mac_min_ms", times.front(), 1);
    figure("ledger_cli_history_one_mac_max_ms", times.back(), 1);
    figure("ledger_cli_history_peak_rss_kb", median(peaks), 0);

    // What the program's start and end alone take, for comparison.
    std::vector<double> bare = timed(programRuns, [&](int) {
        const MeasuredRun run = runMeasured(QStringLiteral(TAMSEL_FIRMUP_CLI), {QStringLiteral("--version")},
                                            environment.entries(stateHome));
        if (run.exitStatus != 0)
            fail(QStringLiteral("tamsel-firmup-cli --version ended with status %1").arg(run.exitStatus));
    });
    figure("ledger_cli_version_ms", median(bare), 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setBenchName("tamsel-ledger-bench");
    QTemporaryDir filled(fillBase() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    const QString path = filled.filePath(QStringLiteral("ledger.sqlite"));
    note("ledger_fill_folder", filled.path());

    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-operationsPerDevice);
    QElapsedTimer fillTimer;
    fillTimer.start();
    {
        Ledger ledger(path);
        std::vector<std::thread> threads;
        std::atomic<int> next{0};
        for (int t = 0; t < fillThreads; ++t) {
            threads.emplace_back([&] {
                for (int n; (n = next++) < devices * operationsPerDevice;)
                    recordUpdate(ledger, n % devices, base.addSecs(60LL * n));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    const double fillMs = double(fillTimer.nsecsElapsed()) / 1e6;
    figure("ledger_operations", devices * operationsPerDevice, 0);
    figure("ledger_fill_write_ms_per_operation", fillMs / (devices * operationsPerDevice), 3);
    figure("ledger_file_mb", double(QFileInfo(path).size()) / (1024 * 1024), 1);

    Ledger ledger(path);
    QElapsedTimer first;
    first.start();
    const QList<OperationRecord> firstHistory = orFail(ledger.history({{macOf(0)}, {}, 0}));
    figure("ledger_history_one_mac_first_call_ms", double(first.nsecsElapsed()) / 1e6, 2);
    if (firstHistory.size() != operationsPerDevice)
        fail(QStringLiteral("history of one device gave %1 operations, not %2").arg(firstHistory.size()).arg(operationsPerDevice));

    const std::vector<double> oneMac = timed(measuredReads, [&](int i) {
        if (orFail(ledger.history({{macOf(i * 17 % devices)}, {}, 0})).size() != operationsPerDevice)
            fail(QStringLiteral("history of one device is incomplete"));
    });
    figure("ledger_history_one_mac_ms", median(oneMac), 2);
    figure("ledger_history_one_mac_max_ms", oneMac.back(), 2);
    const std::vector<double> oneIp = timed(measuredReads, [&](int i) {
        orFail(ledger.history({{QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256)}, {}, 0}));
    });
    figure("ledger_history_one_ip_ms", median(oneIp), 2);
    const std::vector<double> newest = timed(measuredReads, [&](int) { orFail(ledger.history({{}, {}, 50})); });
    figure("ledger_history_newest_50_ms", median(newest), 2);
    const std::vector<double> latest = timed(measuredReads, [&](int i) { orFail(ledger.latestUpdate(macOf(i))); });
    figure("ledger_latest_update_ms", median(latest), 3);
    programHistoryFigures(path);

    // Writes where the ledger really lives: every commit waits for the disk.
    QTemporaryDir onDisk(QDir::tempPath() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    Ledger diskLedger(onDisk.filePath(QStringLiteral("ledger.sqlite")));
    recordUpdate(diskLedger, 0, base); // opens and sets up the file
    const std::vector<double> diskWrites
        = timed(diskOperations, [&](int i) { recordUpdate(diskLedger, i % devices, base.addSecs(i)); });
    note("ledger_disk_folder", onDisk.path());
    figure("ledger_disk_write_ms_per_operation", median(diskWrites), 3);
    figure("ledger_disk_write_max_ms_per_operation", diskWrites.back(), 3);
    return 0;
}
