// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

// A new folder for a child program's state (its default ledger), on the file
// system of the temporary directory, where a user's home usually is too: not
// a RAM disk, since each ledger write waits for the disk. Removed with the
// object.
class StateFolder {
public:
    StateFolder();

    QString path() const { return folder.path(); }
    // Where tamsel-firmup-cli keeps its ledger with XDG_STATE_HOME at path().
    QString ledgerPath() const;
    // "ext4 mounted on /", for the printed notes.
    QString fileSystem() const;

private:
    QTemporaryDir folder;
};
