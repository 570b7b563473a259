// SPDX-License-Identifier: MIT
#include "ledger/ProcessLiveness.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <optional>

#include <unistd.h>

namespace {

// Tells whether a recorded process still runs by comparing its pid, boot id and start time with
// what /proc shows now. The running program's own identity is read once and kept, and its boot id
// is the reference for every check. A file that cannot be opened reads as empty, which the parser
// turns into no result and the check into false.
QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString currentBootId()
{
    return QString::fromLatin1(readProcFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

struct ProcStat {
    char state = '?';
    qint64 startTime = 0;
};

// /proc/<pid>/stat: "pid (command) state ...", where the command may hold
// spaces and parentheses; field 22 is the start time.
std::optional<ProcStat> readStat(qint64 pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype commandEnd = stat.lastIndexOf(')');
    if (commandEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(commandEnd + 1).simplified().split(' ');
    constexpr qsizetype stateIndex = 0;       // field 3
    // The split text starts at field 3, so field n sits at index n - 3: 22 - 3 = 19.
    constexpr qsizetype startTimeIndex = 19;  // field 22
    if (fields.size() <= startTimeIndex || fields.at(stateIndex).isEmpty())
        return std::nullopt;
    bool numeric = false;
    ProcStat parsed{fields.at(stateIndex).at(0), fields.at(startTimeIndex).toLongLong(&numeric)};
    if (!numeric)
        return std::nullopt;
    return parsed;
}

} // namespace

const ProcessLiveness::Identity &ProcessLiveness::current()
{
    static const Identity identity = [] {
        const qint64 pid = ::getpid();
        const std::optional<ProcStat> stat = readStat(pid);
        return Identity{pid, currentBootId(), stat ? stat->startTime : 0};
    }();
    return identity;
}

bool ProcessLiveness::isRunning(const Identity &process)
{
    // A pid from another boot may now belong to an unrelated process, so it is rejected before its
    // stat is read.
    if (process.pid <= 0 || process.bootId != current().bootId)
        return false;
    const std::optional<ProcStat> stat = readStat(process.pid);
    // A zombie has ended; only its parent has not collected it yet.
    if (!stat || stat->state == 'Z' || stat->state == 'X')
        return false;
    // Catches a reused pid: recorded with start time 500 but now showing 900, it is a different
    // process.
    return stat->startTime == process.startTime;
}
