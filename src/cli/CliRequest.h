// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetLimits.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

enum class CliCommand { Scan, Query, Led, Update };

// One run of tamsel-firmup-cli, as its command line asks for it.
struct CliRequest {
    CliCommand command = CliCommand::Scan;
    QStringList targets;                   // query, led, update: IP or MAC addresses, normalised (DeviceTarget)
    bool all = false;                      // update: every device a scan finds
    bool dryRun = false;                   // update: change nothing
    std::chrono::milliseconds listen{0};   // how long to listen for announcements
    std::optional<std::chrono::milliseconds> timeout; // no device is started after it
    int maxDevices = FleetLimits::defaultMaxDevices; // distinct addresses kept while listening
    int jobs = FleetLimits::defaultUpdateJobs;       // devices worked on at once
    int expectMin = 0;                     // fewer devices heard: exit status 1 (update --all: 1 unless given)
    bool json = false;
    bool noInput = false;                  // never prompt
    QString passwordFile;
};
