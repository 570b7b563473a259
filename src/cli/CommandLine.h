// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// The outcome of reading the command line: a request to run, or a text to
// print (help, version, a usage error) and the status to end with.
struct ParsedCommandLine {
    std::optional<CliRequest> request;
    QString output;    // for standard output (--help, --version)
    QString error;     // for standard error
    int exitStatus = 0;
};

// arguments include the program name first, as QCoreApplication::arguments() gives them.
ParsedCommandLine parseCommandLine(const QStringList &arguments);
