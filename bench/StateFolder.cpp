// SPDX-License-Identifier: MIT
#include "StateFolder.h"

#include "BenchReport.h"

#include <QDir>
#include <QStorageInfo>

// QTemporaryDir replaces the six X with random characters, so several runs can have folders side
// by side.
StateFolder::StateFolder() : folder(QDir::tempPath() + QStringLiteral("/tamsel-bench-state-XXXXXX"))
{
    if (!folder.isValid())
        fail(QStringLiteral("cannot make a folder in %1").arg(QDir::tempPath()));
}

QString StateFolder::ledgerPath() const
{
    // Only builds the path; neither the subfolder nor the file is created here.
    return folder.filePath(QStringLiteral("tamsel-firmup/ledger.sqlite"));
}

QString StateFolder::fileSystem() const
{
    // Looks up the volume that holds this folder, which may differ from the root file system.
    const QStorageInfo volume(folder.path());
    return QStringLiteral("%1 mounted on %2").arg(QString::fromUtf8(volume.fileSystemType()), volume.rootPath());
}
