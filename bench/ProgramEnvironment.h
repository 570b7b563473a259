// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The environment of a child tamsel-firmup-cli: firmware server settings of
// its own in a private folder, English texts, no password from outside.
class ProgramEnvironment {
public:
    ProgramEnvironment();

    // "NAME=value" entries, with XDG_STATE_HOME at stateHome: the folder of
    // the program's default ledger (stateHome/tamsel-firmup/ledger.sqlite).
    QStringList entries(const QString &stateHome) const;

private:
    QTemporaryDir config;
    QProcessEnvironment environment;
};
