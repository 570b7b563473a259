// SPDX-License-Identifier: MIT
#include "ledger/LedgerFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The order is fixed: walPath() takes index 0 and shmPath() index 1. moveAside() goes through
// both, to find a free name and to rename.
const std::array<QString, 2> companionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

QString makeFolders(const QString &folder)
{
    QStringList missing;
    // Climbs to the nearest ancestor that exists and puts each missing part in front, so that
    // parents are made first: with only /a there, /a/b/c gives /a/b, then /a/b/c.
    for (QString part = QDir::cleanPath(folder); !QFileInfo::exists(part); part = QFileInfo(part).path())
        missing.prepend(part);
    for (const QString &part : std::as_const(missing)) {
        // A folder that another process made since the check counts as made and keeps its own
        // mode.
        if (::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create the folder %1: %2").arg(part, qt_error_string(errno));
    }
    return {};
}

bool exists(const QString &path)
{
    // lstat does not follow links, so a dangling link also counts as a name in use.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

LedgerFile::LedgerFile(QString path) : filePath(std::move(path)) {}

QString LedgerFile::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative base would put the ledger in a different place for each working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tamsel-firmup/ledger.sqlite");
}

QString LedgerFile::folder() const
{
    return QFileInfo(filePath).path();
}

QString LedgerFile::lockPath() const
{
    return filePath + QStringLiteral(".lock");
}

QString LedgerFile::runsFolder() const
{
    return filePath + QStringLiteral(".runs");
}

QString LedgerFile::walPath() const
{
    return filePath + companionSuffixes[0];
}

QString LedgerFile::shmPath() const
{
    return filePath + companionSuffixes[1];
}

QString LedgerFile::makeFolder() const
{
    return makeFolders(folder());
}

QString LedgerFile::create() const
{
    // O_EXCL makes the check and the creation one step: a file already there is success, with its
    // content and mode untouched.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return {};
        return QStringLiteral("cannot create %1: %2").arg(filePath, qt_error_string(errno));
    }
    // Exactly 0600 whatever the umask.
    QString problem;
    if (::fchmod(fd, 0600) != 0)
        problem = QStringLiteral("cannot set the mode of %1: %2").arg(filePath, qt_error_string(errno));
    ::close(fd);
    // Only a file made by this call gets here. Left in place, it would pass as an existing one at
    // the next call.
    if (!problem.isEmpty())
        ::unlink(QFile::encodeName(filePath).constData());
    return problem;
}

std::optional<LedgerFile::Identity> LedgerFile::identity() const
{
    struct stat status {};
    // Follows links, so the identity is that of the target; a stat that fails for any reason gives
    // none.
    if (::stat(QFile::encodeName(filePath).constData(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// A replacement must set errno on failure too, as moveAside() reports it.
int LedgerFile::defaultRename(const char *from, const char *to)
{
    return std::rename(from, to);
}

LedgerFile::Moved LedgerFile::moveAside(const QDateTime &now, const Rename &rename) const
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = QStringLiteral("%1.corrupt-%2").arg(filePath, stamp);
    // Two moves within one second keep both.
    for (int n = 2; exists(target) || exists(target + companionSuffixes[0]) || exists(target + companionSuffixes[1]); ++n)
        target = QStringLiteral("%1.corrupt-%2-%3").arg(filePath, stamp, QString::number(n));

    // The file last: a companion left behind would sit beside the next ledger.
    QList<std::pair<QString, QString>> renames;
    for (const QString &suffix : companionSuffixes) {
        // A companion that is not there is left out, as its failed rename would stop the whole
        // move.
        if (exists(filePath + suffix))
            renames.append({filePath + suffix, target + suffix});
    }
    renames.append({filePath, target});

    for (qsizetype done = 0; done < renames.size(); ++done) {
        const auto &[from, to] = renames.at(done);
        if (rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            continue;
        // Taken before the undo, whose renames can change errno.
        const QString problem = QStringLiteral("cannot rename %1: %2").arg(from, qt_error_string(errno));
        // Undoes in reverse, starting just before the rename that failed: with both companions
        // moved and the file failing at index 2, it puts back 1, then 0.
        while (done-- > 0) {
            const auto &[back, moved] = renames.at(done);
            rename(QFile::encodeName(moved).constData(), QFile::encodeName(back).constData());
        }
        return {{}, problem};
    }
    return {target, {}};
}
