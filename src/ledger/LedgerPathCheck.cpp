// SPDX-License-Identifier: MIT
#include "ledger/LedgerPathCheck.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the permission, setuid, setgid and sticky bits and drops the file type, as four octal
// digits: 0100664 gives "0664".
QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

bool writableByOthers(mode_t mode)
{
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The ledger's own file or a companion, not followed if it is a link.
void checkOwnEntry(const QString &path, bool folder, QStringList &problems)
{
    struct stat status {};
    // lstat looks at the link itself, so the next test sees a link even when its target is
    // missing.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    if (S_ISLNK(status.st_mode)) {
        problems.append(QStringLiteral("%1 is a symbolic link").arg(path));
        return;
    }
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) {
        problems.append(QStringLiteral("%1 is not a %2").arg(path, folder ? QStringLiteral("folder") : QStringLiteral("regular file")));
        return;
    }
    // Owner and mode are judged independently, so one entry can add two lines.
    if (status.st_uid != ::geteuid())
        problems.append(QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(status.st_uid));
    if (writableByOthers(status.st_mode))
        problems.append(QStringLiteral("%1 can be written by group or others (mode %2)").arg(path, modeText(status.st_mode)));
}

void checkFolder(const QString &path, QStringList &problems)
{
    struct stat status {};
    // stat follows links here, unlike for the ledger's own entries: a folder reached through a
    // link is judged by its target.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        problems.append(QStringLiteral("the folder %1 belongs to another user (uid %2)").arg(path).arg(status.st_uid));
    // Mode 1777 passes and 0777 is reported: the sticky bit keeps other users from removing or
    // renaming files they do not own.
    if (writableByOthers(status.st_mode) && (status.st_mode & S_ISVTX) == 0)
        problems.append(QStringLiteral("the folder %1 can be written by group or others (mode %2)")
                            .arg(path, modeText(status.st_mode)));
}

} // namespace

QStringList unsafeLedgerPath(const LedgerFile &file)
{
    QStringList problems;
    checkFolder(file.folder(), problems);
    checkOwnEntry(file.path(), false, problems);
    for (const QString &companion : {file.walPath(), file.shmPath(), file.lockPath()})
        checkOwnEntry(companion, false, problems);
    // The one companion that must be a folder; a regular file in its place is reported.
    checkOwnEntry(file.runsFolder(), true, problems);
    return problems;
}
