// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetTiming.h"
#include "fleet/PasswordSource.h"
#include "fleet/RunDeadline.h"
#include "discovery/MacAddressLookup.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerTiming.h"
#include "update/FirmwareSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Console;
struct CliRequest;

// What a run of tamsel-firmup-cli takes from the process around it; tests
// give their own.
struct CliContext {
    explicit CliContext(Console &out);

    Console &console;
    std::function<FirmwareSettings()> loadSettings = loadFirmwareSettings;
    std::optional<QString> environmentPassword;   // TAMSEL_DEVICE_PASSWORD; the run takes it over
    PasswordSource::Prompt terminalPrompt;        // empty when there is no controlling terminal
    const std::atomic<bool> *stop = nullptr;      // set when the user asks to stop
    std::function<int()> interruptedStatus;       // after a stop: 130 (SIGINT) or 143 (SIGTERM); empty: 130
    std::function<void()> updatesBegin;           // devices are about to change: stop gently from now on
    // Hands over what a signal that ends the process at once calls first, on
    // its own thread: the document it leaves on standard output (empty:
    // none); empty when no signal ends it so.
    std::function<void(std::function<QByteArray()>)> setFinalDocument;
    // Keeps the PC from sleeping while the result lives; by default the
    // system's sleep inhibitor lock.
    std::function<std::shared_ptr<void>()> keepAwake;
    MacAddressLookup macLookup;                   // also where the neighbour table is read
    QString ledgerPath = Ledger::defaultPath();   // the ledger unless --ledger names another
    RunDeadline::Now clock = RunDeadline::Clock::now; // the time that --timeout counts in
    FleetTiming fleetTiming;                      // the watch's waits; --verify-wait overrides its length
    LedgerTiming ledgerTiming;                    // the ledger's busy wait and lock retries

    // The ledger that --ledger names, else ledgerPath.
    QString ledgerPathFor(const CliRequest &request) const;
};

// The whole program after the command line has been split into arguments
// (program name first). Returns the exit status (ExitStatus.h).
int runCli(const QStringList &arguments, CliContext &context);
