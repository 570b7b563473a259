// SPDX-License-Identifier: MIT
#include "ledger/LedgerRunLock.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary array lives until the end of the full expression, so constData() on it stays valid
// during the system call it is passed to.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Whether the descriptor still names the file at the path: another program
// may have removed an abandoned-looking file between its creation and its lock.
bool stillAt(int fd, const QString &path)
{
    struct stat opened {};
    struct stat atPath {};
    // Device and inode together identify a file. A path that is gone makes lstat fail, which
    // counts as no match.
    return ::fstat(fd, &opened) == 0 && ::lstat(encoded(path).constData(), &atPath) == 0
        && opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
}

} // namespace

LedgerRunLock::~LedgerRunLock()
{
    // Without a lock there is no file to remove. Otherwise the name goes first, while the open
    // descriptor still holds the lock.
    if (fd < 0)
        return;
    ::unlink(encoded(path).constData());
    ::close(fd);
}

QString LedgerRunLock::take(const QString &folder)
{
    // A second call keeps the first lock, even when it names another folder.
    if (fd >= 0)
        return {};
    if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, qt_error_string(errno));
    // Only a file lost between creation and lock leads to another try, under a new name; a failed
    // open returns at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        const QString candidate = folder + u'/' + name;
        // O_EXCL refuses an existing file, and O_CLOEXEC keeps an exec'd child from inheriting the
        // descriptor and so prolonging the lock.
        const int opened = ::open(encoded(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (opened < 0)
            return QStringLiteral("cannot create %1: %2").arg(candidate, qt_error_string(errno));
        // The lock comes before the look at the path: once it is held, removeAbandoned cannot lock
        // the file and leaves it.
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0 && stillAt(opened, candidate)) {
            fd = opened;
            path = candidate;
            fileName = name;
            return {};
        }
        ::close(opened);
    }
    return QStringLiteral("cannot hold a lock in %1").arg(folder);
}

std::optional<bool> LedgerRunLock::isHeld(const QString &folder, const QString &name)
{
    // An empty name would open the folder itself, and a slash could lead out of it.
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    const int opened = ::open(encoded(folder + u'/' + name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened < 0)
        return errno == ENOENT ? std::optional(false) : std::nullopt;
    // A shared lock lets several readers probe at once without taking each other for the holder;
    // only an exclusive lock refuses it.
    const bool free = ::flock(opened, LOCK_SH | LOCK_NB) == 0;
    // Saved first, as close may change errno.
    const int error = errno;
    ::close(opened);
    if (!free && error != EWOULDBLOCK)
        return std::nullopt;
    return !free;
}

int LedgerRunLock::removeAbandoned(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString file = folder + u'/' + name;
        const int opened = ::open(encoded(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (opened < 0)
            continue;
        // Removed while locked here: the program that made it either holds
        // it now (and this fails) or will find its file gone and make another.
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0 && stillAt(opened, file)
            && ::unlink(encoded(file).constData()) == 0)
            ++removed;
        ::close(opened);
    }
    return removed;
}
