// SPDX-License-Identifier: MIT
#pragma once

#include "ExchangeAccount.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The slowest of one kind of session, and how many devices had one.
struct SlowestSession {
    int devices = 0;
    std::optional<ExchangeAccount> account;

    void add(const ExchangeAccount &candidate);
    double eachMs() const;
    QString formula() const;
};

// The prescribed time of a run of parallel jobs over a fleet of simulated
// modules, from every line each module received (by its address). Each login
// opens a session; one that pings is the update's (or the dry run's), the
// others are the scan's queries. A module with more than one of either kind,
// or a line without a known wait, ends the benchmark.
class FleetAccount {
public:
    FleetAccount() = default;
    // updatesEnd: each update session ends with the update's closing pause.
    FleetAccount(const QHash<QString, QStringList> &received, bool updatesEnd);

    // listening + ceil(queried / jobs) x one query + ceil(updated / jobs) x one update
    double prescribedMs(std::chrono::milliseconds listening, int jobs) const;
    QString prescribedFormula(std::chrono::milliseconds listening, int jobs) const;

    SlowestSession queries;
    SlowestSession updates;
};

// Parallel rounds of jobs that the devices take.
int rounds(int devices, int jobs);
