// SPDX-License-Identifier: MIT
#include "update/WholeFile.h"

#include "channel/TextId.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SettingsProblem failureAt(const QString &path, int textNumber, const QStringList &arguments = {})
{
    return SettingsProblem{path, 0, textNumber, arguments};
}

// open() says ENOENT both when nothing is there and when the path goes
// through a symbolic link that points nowhere: the nearest existing part of
// the path tells the two apart.
std::optional<SettingsProblem> danglingLinkOnPath(const QString &path)
{
    QString part = path;
    for (;;) {
        struct stat status {};
        const QByteArray native = QFile::encodeName(part);
        // lstat() looks at the link itself and stat() at its target. If /a/b is a link to nowhere,
        // /a/b/c fails here, then /a/b is found as a link whose stat() gives ENOENT, and the
        // problem names /a/b.
        if (::lstat(native.constData(), &status) == 0) {
            if (S_ISLNK(status.st_mode) && ::stat(native.constData(), &status) != 0 && errno == ENOENT)
                return failureAt(part, TextId::SettingsDanglingLink, {QFileInfo(part).symLinkTarget()});
            return std::nullopt;
        }
        const QString parent = QFileInfo(part).path();
        // The root and "." are their own parents; without this test the loop would not end there.
        if (parent == part)
            return std::nullopt;
        part = parent;
    }
}

} // namespace

WholeFile WholeFile::read(const QString &path)
{
    WholeFile file;
    // Non-blocking, so that a named pipe in the file's place cannot hold the start-up.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Kept at once, since later calls may change errno.
        const int error = errno;
        // Only ENOENT can mean absent, and only when no dangling link explains it; other errors
        // are failures.
        if (error != ENOENT)
            file.failure = failureAt(path, TextId::SettingsCannotBeRead, {qt_error_string(error)});
        else if (!(file.failure = danglingLinkOnPath(path)))
            file.absent = true;
        return file;
    }
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        file.failure = failureAt(path, TextId::SettingsCannotBeRead, {qt_error_string(errno)});
    } else if (S_ISDIR(status.st_mode)) {
        // open() for reading succeeds on a directory, so errno holds no reason here and EISDIR is
        // supplied.
        file.failure = failureAt(path, TextId::SettingsCannotBeRead, {qt_error_string(EISDIR)});
    } else if (!S_ISREG(status.st_mode)) {
        file.failure = failureAt(path, TextId::SettingsNotRegularFile);
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                file.content.append(buffer, count);
            } else if (count == 0) {
                break;
            } else if (errno != EINTR) {
                file.failure = failureAt(path, TextId::SettingsCannotBeRead, {qt_error_string(errno)});
                // Drops what was read before the error, so a failure never comes with part of a
                // file.
                file.content.clear();
                break;
            }
        }
    }
    ::close(fd);
    return file;
}
