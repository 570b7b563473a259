// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetLimits.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

enum class CliCommand { Scan, Query, Led, Update, History, Devices, Forget };

// The commands as the command line and the JSON's "command" name them.
inline constexpr std::pair<CliCommand, const char16_t *> commandWords[] = {
    {CliCommand::Scan, u"scan"},       {CliCommand::Query, u"query"},     {CliCommand::Led, u"led"},
    {CliCommand::Update, u"update"},   {CliCommand::History, u"history"}, {CliCommand::Devices, u"devices"},
    {CliCommand::Forget, u"forget"},
};

inline QString commandWord(CliCommand command)
{
    for (const auto &[named, word] : commandWords) {
        if (named == command)
            return QString::fromUtf16(word);
    }
    return {};
}

inline std::optional<CliCommand> commandNamed(const QString &word)
{
    for (const auto &[command, spelled] : commandWords) {
        if (word == QStringView(spelled))
            return command;
    }
    return std::nullopt;
}

// history, devices and forget work on the ledger alone and talk to no device.
inline bool isLedgerCommand(CliCommand command)
{
    return command == CliCommand::History || command == CliCommand::Devices || command == CliCommand::Forget;
}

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
    std::optional<std::chrono::milliseconds> verifyWait; // update: watch each updated module this long; none: the default
    std::optional<int> canary;             // update: these first devices go first and must end well
    std::optional<int> maxFailures;        // update: no device starts once this many failed
    bool force = false;                    // update: also a module on record as waiting for its restart
    QString ledgerPath;                    // empty: the default ledger
    bool noLedger = false;                 // write no ledger
    bool ledgerReadOnly = false;           // read the ledger, write and make nothing
    std::optional<int> retentionDays;      // --retention-days; none: the settings' or the default
    QDateTime since;                       // history: operations started from then on; invalid: all
    std::optional<int> limit;              // history: at most this many; 0: all; none: 50 in the table, all in JSON
};
