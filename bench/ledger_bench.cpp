// SPDX-License-Identifier: MIT
// The ledger at scale: a ledger of 1,000,000 operations of 10,000 devices,
// made in the ledger's own format, read through the library and by
// `tamsel-firmup-cli` as a child process (one device's history, the newest
// 50, everything as JSON and as the table with their peak memory, the
// devices), then trimmed by the retention; and what a write costs, from
// threads on a RAM disk and one after another on the disk. Prints its
// figures; it fails only when a ledger call or the program fails or lists
// other than what the ledger holds.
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
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int devices = 10000;
constexpr int operationsPerDevice = 100;
constexpr qint64 operations = qint64(devices) * operationsPerDevice;
constexpr int spanDays = 730;      // the operations' starts, up to now
constexpr int retentionDays = 365; // the program's default
constexpr int fillThreads = 8;
constexpr int threadedOperations = 20000;
constexpr int measuredReads = 50;
constexpr int diskOperations = 200;
constexpr int programRuns = 9;

QString macOf(int device)
{
    return QStringLiteral("02:00:00:00:%1:%2").arg(device / 256, 2, 16, QLatin1Char('0')).arg(device % 256, 2, 16, QLatin1Char('0'));
}

QString ipOf(int device)
{
    return QStringLiteral("10.0.%1.%2").arg(device / 256).arg(device % 256);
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
    start.ipAddress = ipOf(device);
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

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024 * 1024);
}

// A folder on a RAM disk when there is one: the fills would otherwise
// measure the disk.
QString fillBase()
{
    const QStorageInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isValid() && shm.fileSystemType() == "tmpfs")
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

// Plain SQL beside the ledger's own connection, for the bulk fill.
class BulkConnection {
public:
    explicit BulkConnection(const QString &path)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulk"));
        db.setDatabaseName(path);
        if (!db.open())
            fail(QStringLiteral("cannot open %1: %2").arg(path, db.lastError().text()));
    }
    ~BulkConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bulk"));
    }
    void exec(const QString &sql)
    {
        QSqlQuery query(db);
        if (!query.exec(sql))
            fail(QStringLiteral("%1: %2").arg(sql.left(80), query.lastError().text()));
    }

private:
    QSqlDatabase db;
};

// 1,000,000 operations and 10,000 devices in the ledger's own format: the
// ledger makes the file, one INSERT ... SELECT per table fills it. Operation k
// of a device starts k × 7.3 days after the span's start; every tenth is a
// failure and every tenth a dry run, the rest ended updates, confirmed.
void fillLarge(const QString &path, const QDateTime &spanStart)
{
    orFail(Ledger(path).openForWriting());
    BulkConnection bulk(path);
    bulk.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    const qint64 base = spanStart.toSecsSinceEpoch();
    const qint64 step = qint64(spanDays) * 86400 / operationsPerDevice;
    bulk.exec(QStringLiteral("BEGIN"));
    bulk.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {last})"
        " INSERT INTO operations (kind, started, ended, duration_ms, program_name, program_version, user_name, host,"
        " mac, ip, name, version_before, path, result, reason_code, changed, verification, version_after,"
        " verified_at, verified_by, pid, boot_id, process_start, run_lock)"
        " SELECT CASE WHEN i / {devices} % 10 = 7 THEN 'dry-run' ELSE 'update' END,"
        "  strftime('%Y-%m-%dT%H:%M:%fZ', {base} + (i / {devices}) * {step} + i % {devices}, 'unixepoch'),"
        "  strftime('%Y-%m-%dT%H:%M:%fZ', {base} + (i / {devices}) * {step} + i % {devices} + 40, 'unixepoch'), 40000,"
        "  'tamsel-firmup-cli', '1.0.1.0', 'admin', 'gateway',"
        "  printf('02:00:00:00:%02x:%02x', i % {devices} / 256, i % {devices} % 256), printf('10.0.%d.%d', i % {devices} / 256, i % {devices} % 256),"
        "  printf('Wifly-GSX-%02x', i % {devices} % 256), '2.38.3', 'boot-image',"
        "  CASE WHEN i / {devices} % 10 = 3 THEN 'failed' ELSE 'updated' END,"
        "  CASE WHEN i / {devices} % 10 = 3 THEN 'no-reply' END, 1, 'confirmed', '2.45.1',"
        "  strftime('%Y-%m-%dT%H:%M:%fZ', {base} + (i / {devices}) * {step} + i % {devices} + 100, 'unixepoch'), 'watch',"
        "  4242, 'bench-boot', 1, 'bench-run'"
        " FROM n")
                  .replace(QStringLiteral("{last}"), QString::number(operations - 1))
                  .replace(QStringLiteral("{devices}"), QString::number(devices))
                  .replace(QStringLiteral("{base}"), QString::number(base))
                  .replace(QStringLiteral("{step}"), QString::number(step)));
    bulk.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {last})"
        " INSERT INTO devices (mac, name, ip, version, access_mode, first_seen, last_seen)"
        " SELECT printf('02:00:00:00:%02x:%02x', i / 256, i % 256), printf('Wifly-GSX-%02x', i % 256),"
        "  printf('10.0.%d.%d', i / 256, i % 256), '2.45.1', 'infrastructure',"
        "  strftime('%Y-%m-%dT%H:%M:%fZ', {base}, 'unixepoch'), strftime('%Y-%m-%dT%H:%M:%fZ', {now} - i, 'unixepoch')"
        " FROM n")
                  .replace(QStringLiteral("{last}"), QString::number(devices - 1))
                  .replace(QStringLiteral("{base}"), QString::number(base))
                  .replace(QStringLiteral("{now}"), QString::number(QDateTime::currentSecsSinceEpoch())));
    // The day's chores are done: no program run below removes anything.
    bulk.exec(QStringLiteral("INSERT OR REPLACE INTO ledger_state (key, value) VALUES ('retention-last-run', '")
              + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QStringLiteral("')"));
    bulk.exec(QStringLiteral("COMMIT"));
    bulk.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Runs the program on the ledger and fails unless it ended with status 0.
MeasuredRun runProgram(const ProgramEnvironment &environment, const QString &stateHome, QStringList arguments,
                       const QString &ledgerPath, const QString &outputPath = {})
{
    arguments << QStringLiteral("--ledger") << ledgerPath;
    // Peaks sampled: this process has grown far past the program's size.
    MeasuredRun run = runMeasured(QStringLiteral(TAMSEL_FIRMUP_CLI), arguments, environment.entries(stateHome), outputPath, true);
    if (run.exitStatus != 0)
        fail(QStringLiteral("tamsel-firmup-cli %1 ended with status %2: %3")
                 .arg(arguments.join(u' '))
                 .arg(run.exitStatus)
                 .arg(QString::fromLocal8Bit(run.standardError.right(2000))));
    return run;
}

QJsonArray listed(const MeasuredRun &run, const QString &key)
{
    return QJsonDocument::fromJson(run.standardOutput).object().value(key).toArray();
}

struct RunFigures {
    std::vector<double> times;
    std::vector<double> peaks;
};

// `runs` runs after one that is not counted (the program's files and the
// ledger's pages come into memory), each checked by `check`.
template <typename Run> RunFigures measureRuns(Run run)
{
    run(0);
    RunFigures figures;
    for (int i = 1; i <= programRuns; ++i) {
        const MeasuredRun measured = run(i);
        figures.times.push_back(measured.wallMs);
        figures.peaks.push_back(double(measured.peakRssKb));
    }
    std::sort(figures.times.begin(), figures.times.end());
    std::sort(figures.peaks.begin(), figures.peaks.end());
    return figures;
}

// Counts the operations of a history document on disk without holding it.
qint64 operationsInDocument(const QString &path, bool &whole)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    qint64 count = 0;
    QByteArray last;
    for (QByteArray line; !(line = file.readLine()).isEmpty(); last = line) {
        if (line.startsWith("            \"id\": "))
            ++count;
    }
    whole = last == "}\n";
    return count;
}

qint64 linesInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    qint64 count = 0;
    while (!file.readLine().isEmpty())
        ++count;
    return count;
}

// What a fleet admin runs, from the ledger where a user keeps it: a copy of
// the filled one on the disk.
void programFigures(const QString &filledPath)
{
    QTemporaryDir onDisk(QDir::tempPath() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    const QString path = onDisk.filePath(QStringLiteral("ledger.sqlite"));
    if (!QFile::copy(filledPath, path))
        fail(QStringLiteral("cannot copy the ledger to %1").arg(path));
    const ProgramEnvironment environment;
    const QString stateHome = onDisk.filePath(QStringLiteral("state"));
    note("ledger_cli_folder", onDisk.path());
    figure("ledger_cli_runs", programRuns, 0);

    const RunFigures oneMac = measureRuns([&](int i) {
        const QString mac = macOf(i * 97 % devices);
        const MeasuredRun run = runProgram(environment, stateHome, {QStringLiteral("history"), mac, QStringLiteral("--json")}, path);
        const QJsonArray operationsListed = listed(run, QStringLiteral("operations"));
        const bool onlyThatDevice = std::all_of(operationsListed.begin(), operationsListed.end(), [&mac](const QJsonValue &operation) {
            return operation.toObject().value(QStringLiteral("macAddress")).toString() == mac;
        });
        if (operationsListed.size() != operationsPerDevice || !onlyThatDevice)
            fail(QStringLiteral("history %1 listed %2 operations, not that device's %3").arg(mac).arg(operationsListed.size()).arg(operationsPerDevice));
        return run;
    });
    figure("ledger_cli_history_one_mac_ms", median(oneMac.times), 1);
    figure("ledger_cli_history_one_mac_min_ms", oneMac.times.front(), 1);
    figure("ledger_cli_history_one_mac_max_ms", oneMac.times.back(), 1);
    figure("ledger_cli_history_peak_rss_kb", median(oneMac.peaks), 0);

    const RunFigures newest = measureRuns([&](int) {
        const MeasuredRun run = runProgram(environment, stateHome, {QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("50")}, path);
        if (run.standardOutput.count('\n') != 51)
            fail(QStringLiteral("history --limit 50 printed %1 lines, not a heading and 50 rows").arg(run.standardOutput.count('\n')));
        return run;
    });
    figure("ledger_cli_history_limit_50_ms", median(newest.times), 1);

    const RunFigures listedDevices = measureRuns([&](int) {
        const MeasuredRun run = runProgram(environment, stateHome, {QStringLiteral("devices"), QStringLiteral("--json")}, path);
        if (listed(run, QStringLiteral("devices")).size() != devices)
            fail(QStringLiteral("devices listed %1 devices, not %2").arg(listed(run, QStringLiteral("devices")).size()).arg(devices));
        return run;
    });
    figure("ledger_cli_devices_ms", median(listedDevices.times), 1);
    figure("ledger_cli_devices_peak_rss_kb", median(listedDevices.peaks), 0);

    // Everything, once: its document goes to a RAM disk, counted afterwards.
    QTemporaryDir outputFolder(fillBase() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    const QString document = outputFolder.filePath(QStringLiteral("history.json"));
    const MeasuredRun all = runProgram(environment, stateHome,
                                       {QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("0"), QStringLiteral("--json")},
                                       path, document);
    bool whole = false;
    const qint64 count = operationsInDocument(document, whole);
    if (count != operations || !whole)
        fail(QStringLiteral("history --limit 0 --json listed %1 operations (%2), not %3")
                 .arg(count)
                 .arg(whole ? QStringLiteral("whole") : QStringLiteral("cut short"))
                 .arg(operations));
    figure("ledger_cli_history_all_json_ms", all.wallMs, 0);
    figure("ledger_cli_history_all_json_peak_rss_kb", double(all.peakRssKb), 0);
    figure("ledger_cli_history_all_json_mb", megabytes(QFileInfo(document).size()), 1);

    // The same as the table, whose columns are as wide as the widest cell of
    // all: a heading and one line for each operation.
    const QString table = outputFolder.filePath(QStringLiteral("history.txt"));
    const MeasuredRun allTable = runProgram(environment, stateHome,
                                            {QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("0")},
                                            path, table);
    const qint64 lines = linesInFile(table);
    if (lines != operations + 1)
        fail(QStringLiteral("history --limit 0 printed %1 lines, not a heading and %2 rows").arg(lines).arg(operations));
    figure("ledger_cli_history_all_table_ms", allTable.wallMs, 0);
    figure("ledger_cli_history_all_table_peak_rss_kb", double(allTable.peakRssKb), 0);
    figure("ledger_cli_history_all_table_mb", megabytes(QFileInfo(table).size()), 1);

    // What the program's start and end alone take, for comparison.
    const RunFigures bare = measureRuns([&](int) {
        const MeasuredRun run = runMeasured(QStringLiteral(TAMSEL_FIRMUP_CLI), {QStringLiteral("--version")}, environment.entries(stateHome));
        if (run.exitStatus != 0)
            fail(QStringLiteral("tamsel-firmup-cli --version ended with status %1").arg(run.exitStatus));
        return run;
    });
    figure("ledger_cli_version_ms", median(bare.times), 1);
}

// Reads through the library, on the large ledger.
void libraryFigures(const QString &path)
{
    Ledger ledger(path, LedgerOptions{true, false});
    QElapsedTimer first;
    first.start();
    if (orFail(ledger.history({{macOf(0)}, {}, 0})).size() != operationsPerDevice)
        fail(QStringLiteral("history of one device gave other than its %1 operations").arg(operationsPerDevice));
    figure("ledger_history_one_mac_first_call_ms", double(first.nsecsElapsed()) / 1e6, 2);
    const std::vector<double> oneMac = timed(measuredReads, [&](int i) {
        if (orFail(ledger.history({{macOf(i * 17 % devices)}, {}, 0})).size() != operationsPerDevice)
            fail(QStringLiteral("history of one device is incomplete"));
    });
    figure("ledger_history_one_mac_ms", median(oneMac), 2);
    figure("ledger_history_one_mac_max_ms", oneMac.back(), 2);
    const std::vector<double> oneIp = timed(measuredReads, [&](int i) { orFail(ledger.history({{ipOf(i)}, {}, 0})); });
    figure("ledger_history_one_ip_ms", median(oneIp), 2);
    const std::vector<double> newest = timed(measuredReads, [&](int) { orFail(ledger.history({{}, {}, 50})); });
    figure("ledger_history_newest_50_ms", median(newest), 2);
    const std::vector<double> latest = timed(measuredReads, [&](int i) { orFail(ledger.latestUpdate(macOf(i))); });
    figure("ledger_latest_update_ms", median(latest), 3);
    const std::vector<double> all = timed(5, [&](int) {
        if (orFail(ledger.devices()).size() != devices)
            fail(QStringLiteral("devices() gave other than %1 devices").arg(devices));
    });
    figure("ledger_devices_ms", median(all), 1);
}

// The first writer after a day removes what is older than the retention.
void retentionFigures(const QString &path)
{
    {
        BulkConnection bulk(path);
        bulk.exec(QStringLiteral("DELETE FROM ledger_state"));
    }
    figure("ledger_file_mb_before_retention", megabytes(QFileInfo(path).size()), 1);
    QElapsedTimer timer;
    timer.start();
    {
        Ledger ledger(path, LedgerOptions{false, false, std::chrono::days(retentionDays)});
        orFail(ledger.openForWriting());
        figure("ledger_retention_ms", double(timer.nsecsElapsed()) / 1e6, 0);
    }
    BulkConnection bulk(path);
    bulk.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    figure("ledger_file_mb_after_retention", megabytes(QFileInfo(path).size()), 1);
    const qint64 left = orFail(Ledger(path, LedgerOptions{true, false}).history({{macOf(1)}, {}, 0})).size();
    figure("ledger_operations_of_one_device_after_retention", double(left), 0);
}

// Writes through the ledger's calls: many threads on a RAM disk, then one
// after another where the ledger really lives, each commit waiting for the disk.
void writeFigures(const QDateTime &base)
{
    QTemporaryDir filled(fillBase() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    {
        Ledger ledger(filled.filePath(QStringLiteral("ledger.sqlite")));
        std::vector<std::thread> threads;
        std::atomic<int> next{0};
        for (int t = 0; t < fillThreads; ++t) {
            threads.emplace_back([&] {
                for (int n; (n = next++) < threadedOperations;)
                    recordUpdate(ledger, n % devices, base.addSecs(60LL * n));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    figure("ledger_fill_write_ms_per_operation", double(fillTimer.nsecsElapsed()) / 1e6 / threadedOperations, 3);

    QTemporaryDir onDisk(QDir::tempPath() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    Ledger diskLedger(onDisk.filePath(QStringLiteral("ledger.sqlite")));
    recordUpdate(diskLedger, 0, base); // opens and sets up the file
    const std::vector<double> diskWrites
        = timed(diskOperations, [&](int i) { recordUpdate(diskLedger, i % devices, base.addSecs(i)); });
    note("ledger_disk_folder", onDisk.path());
    figure("ledger_disk_write_ms_per_operation", median(diskWrites), 3);
    figure("ledger_disk_write_max_ms_per_operation", diskWrites.back(), 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setBenchName("tamsel-ledger-bench");
    QTemporaryDir filled(fillBase() + QStringLiteral("/tamsel-ledger-bench-XXXXXX"));
    const QString path = filled.filePath(QStringLiteral("ledger.sqlite"));
    note("ledger_fill_folder", filled.path());

    const QDateTime spanStart = QDateTime::currentDateTimeUtc().addDays(-spanDays);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fillLarge(path, spanStart);
    figure("ledger_operations", double(operations), 0);
    figure("ledger_devices", devices, 0);
    figure("ledger_bulk_fill_s", double(fillTimer.elapsed()) / 1000, 1);
    figure("ledger_file_mb", megabytes(QFileInfo(path).size()), 1);

    libraryFigures(path);
    programFigures(path);
    retentionFigures(path);
    writeFigures(spanStart);
    return 0;
}
