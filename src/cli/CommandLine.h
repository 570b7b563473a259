// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// The outcome of reading the command line: a request to run, or a text to
// print (help, version) or an error, and the status to end with.
struct ParsedCommandLine {
    std::optional<CliRequest> request;
    QString output;       // for standard output (--help, --version)
    QString error;        // what is wrong, without the program's name
    QString errorCode;    // "usage" or "devices-file"
    bool json = false;    // --json was given, also when the rest could not be read
    int exitStatus = 0;
};

// arguments include the program name first, as QCoreApplication::arguments() gives them.
ParsedCommandLine parseCommandLine(const QStringList &arguments);
