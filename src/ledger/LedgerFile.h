// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// The ledger's file on disk: where it lives by default, its folder (0700) and
// the file itself (0600) made before SQLite opens it, so that SQLite gives its
// -wal and -shm companions that mode too, its companions, and a damaged file
// moved aside with them.
class LedgerFile {
public:
    // Which file a path named at one moment: a path can come to name another.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity &) const = default;
    };

    explicit LedgerFile(QString path);

    // $XDG_STATE_HOME/tamsel-firmup/ledger.sqlite, or under ~/.local/state
    // when XDG_STATE_HOME is unset, empty or not absolute.
    static QString defaultPath();

    const QString &path() const { return filePath; }
    QString folder() const;
    // <path>.lock: held while one process opens the ledger or moves it aside.
    QString lockPath() const;
    // <path>.runs: a lock file for each program that writes the ledger, held while it runs.
    QString runsFolder() const;
    // SQLite's -wal and -shm beside the file.
    QString walPath() const;
    QString shmPath() const;

    // Makes the missing folders on the way to the file, each 0700. Returns
    // why that failed, empty on success.
    QString makeFolder() const;
    // Makes the file, 0600, unless it exists. Returns why that failed, empty
    // on success.
    QString create() const;
    // The file now at the path; none when there is none.
    std::optional<Identity> identity() const;
    // Renames the file to <path>.corrupt-<UTC time>, and its -wal and -shm
    // companions to that name with their suffix, the companions first: when a
    // rename fails, those already made are undone, so that either all stay in
    // place or the file goes with every companion it had. Returns the new
    // name of the file, or why nothing was moved.
    struct Moved {
        QString newPath;
        QString problem;
    };
    using Rename = std::function<int(const char *from, const char *to)>;
    Moved moveAside(const QDateTime &now, const Rename &rename = defaultRename) const;
    static int defaultRename(const char *from, const char *to);

private:
    QString filePath;
};
