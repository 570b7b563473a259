// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

enum class CliCommand { Scan, Query, Led, Update };

// One run of tamsel-firmup-cli, as its command line asks for it.
struct CliRequest {
    CliCommand command = CliCommand::Scan;
    QStringList addresses;                 // query, led, update: the devices named
    bool all = false;                      // update: every updatable device a scan finds
    std::chrono::milliseconds listen{0};   // how long to listen for announcements
    int maxDevices = 256;                  // distinct addresses kept while listening
    int jobs = 1;                          // devices worked on at once
    bool json = false;
    QString passwordFile;
};
