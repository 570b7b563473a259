// SPDX-License-Identifier: MIT
#include "update/UserSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The template lives in a static library: its resource is registered
// explicitly, since nothing else would pull its initialiser into the program.
static QByteArray shippedSettingsFile()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // anonymous one below.
    Q_INIT_RESOURCE(settingsTemplate);
    QFile shipped(QStringLiteral(":/settings/tamsel-firmup.conf"));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    return shipped.readAll();
}

namespace {

// A section header counts as setting a key as well, so [General] becomes #[General] in the
// template.
bool setsAKey(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(';') && !trimmed.startsWith('#');
}

// Makes the directories missing on the way to dir, each 0700 like the user's
// configuration directories; those already there stay as they are.
QString makeDirectories(const QString &dir)
{
    QStringList missing;
    // Climbs until a part exists and puts each missing one in front, so parents come before
    // children: /a/b/c with only /a there gives /a/b, /a/b/c.
    for (QString part = QDir::cleanPath(dir); !QFileInfo::exists(part); part = QFileInfo(part).path())
        missing.prepend(part);
    for (const QString &part : std::as_const(missing)) {
        // EEXIST is no failure: another process may have made the directory since the check above.
        if (::mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return qt_error_string(errno);
    }
    return {};
}

QString writeAll(int fd, const QByteArray &bytes)
{
    // write() may take fewer bytes than offered: if it takes 4096 of 5000, the next round offers
    // the remaining 904.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return qt_error_string(errno);
        done += count;
    }
    return {};
}

} // namespace

QByteArray userSettingsTemplate(const QString &systemFile)
{
    QByteArray text = "; Your own settings for the TAMSEL Firmup Utility, read before the\n"
                      "; system-wide file "
        + systemFile.toUtf8()
        + ".\n"
          "; Every setting below is commented out, so this file changes nothing yet.\n"
          "; To set one, remove the '#' in front of it and fill it in: a key set\n"
          "; here, even to nothing, replaces the system-wide value.\n"
          "; Changes take effect the next time the program starts.\n"
          ";\n"
          "; The notes below come with the system-wide file.\n"
          "\n";
    const QList<QByteArray> lines = shippedSettingsFile().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (setsAKey(lines.at(i)))
            text += '#';
        text += lines.at(i);
        // split() gives an empty last part when the text ends in a line feed, so adding one only
        // between parts keeps the ending as shipped.
        if (i + 1 < lines.size())
            text += '\n';
    }
    return text;
}

QString createUserSettingsFile(const QString &path, const QString &systemFile)
{
    if (const QString reason = makeDirectories(QFileInfo(path).path()); !reason.isEmpty())
        return reason;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the check and the creation one step, so a file that appears in the meantime is
    // never overwritten.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST ? QString() : qt_error_string(errno);
    // Exactly 0600 whatever the umask: the file may come to hold a password.
    QString reason = ::fchmod(fd, 0600) == 0 ? writeAll(fd, userSettingsTemplate(systemFile)) : qt_error_string(errno);
    // close() may be the first to report a failed write; an earlier reason is kept, being nearer
    // the cause.
    if (::close(fd) != 0 && reason.isEmpty())
        reason = qt_error_string(errno);
    // A half-written file must go: the next call would meet EEXIST, take it for the user's own and
    // leave it so.
    if (!reason.isEmpty())
        ::unlink(native.constData());
    return reason;
}
