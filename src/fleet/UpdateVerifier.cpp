// SPDX-License-Identifier: MIT
#include "fleet/UpdateVerifier.h"

#include "discovery/AnnouncementSocket.h"
#include "discovery/AnnouncementVersion.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

// Follows each updated module, by its address, from the install request to a verdict. Callers open
// a watch and later report how the update ended; one reader thread, started by the first watch,
// files the announcements it receives under the matching watch and has VerificationRule judge
// them. The state they share is behind `guard`. Verdicts reached under it are gathered in a local
// list, and tell() passes them on after the guard is released, so no callback runs with it held.
UpdateVerifier::UpdateVerifier(std::chrono::milliseconds watchTime, const FleetTiming &fleetTiming,
                               const std::atomic<bool> *stopRequest, Decided onDecided)
    : wait(watchTime), timing(fleetTiming), stop(stopRequest), decided(std::move(onDecided))
{
}

UpdateVerifier::~UpdateVerifier()
{
    {
        // Set in a scope of its own: read() takes the same guard to look at the flag, so a join
        // with the guard held might never end. Nothing wakes the reader; it sees the flag after
        // its current wait for a datagram and then leaves open watches unsettled.
        const std::lock_guard lock(guard);
        quitting = true;
    }
    if (reader.joinable())
        reader.join();
}

UpdateVerifier::Watch &UpdateVerifier::opened(const QString &ipAddress, Settled &settled)
{
    auto watched = watches.find(ipAddress);
    if (watched != watches.end())
        return *watched;
    watched = watches.insert(ipAddress, Watch{Clock::now(), std::nullopt, false, {}, false, {}});
    // A reader that could not open its socket stays joinable and openError stays set, so a failure
    // is not tried again for later watches.
    if (!reader.joinable() && openError == 0) {
        try {
            reader = std::thread([this] { read(); });
        } catch (const std::system_error &) {
            openError = EAGAIN;
        }
    }
    // No port, nothing to watch with.
    if (openError != 0)
        settle(ipAddress, *watched, {}, settled);
    // The reference points into the hash: use it under the same lock and before another insertion.
    return *watched;
}

void UpdateVerifier::open(const QString &ipAddress)
{
    Settled settled;
    {
        const std::lock_guard lock(guard);
        opened(ipAddress, settled);
    }
    tell(settled);
}

void UpdateVerifier::taken(const QString &ipAddress)
{
    outcomeKnown(ipAddress, false);
}

void UpdateVerifier::answerLost(const QString &ipAddress)
{
    outcomeKnown(ipAddress, true);
}

void UpdateVerifier::outcomeKnown(const QString &ipAddress, bool lost)
{
    Settled settled;
    {
        const std::lock_guard lock(guard);
        Watch &watched = opened(ipAddress, settled);
        // A watch settled early, by a stop request or a port error, keeps its verdict.
        if (!watched.decided) {
            watched.end = Clock::now() + wait;
            watched.answerLost = lost;
            // What was heard before the outcome was known may settle the watch right here; its
            // callback then runs on the caller's thread.
            decideWhatCan(settled);
        }
    }
    tell(settled);
}

void UpdateVerifier::drop(const QString &ipAddress)
{
    const std::lock_guard lock(guard);
    watches.remove(ipAddress);
    // A waiting call may have been held up by the removed watch alone.
    changed.notify_all();
}

void UpdateVerifier::read()
{
    AnnouncementSocket socket;
    if (const int error = socket.open(); error != 0) {
        Settled settled;
        {
            const std::lock_guard lock(guard);
            // The error is set and the watches settled under one lock: a watch opened before is
            // settled by this loop, one opened after by opened(), and none is told twice.
            openError = error;
            for (auto watched = watches.begin(); watched != watches.end(); ++watched) {
                if (!watched->decided)
                    settle(watched.key(), *watched, {}, settled);
            }
        }
        tell(settled);
        return;
    }
    for (;;) {
        {
            const std::lock_guard lock(guard);
            if (quitting)
                return;
        }
        socket.waitForDatagram(timing.stopCheckTick);
        // Taken before the guard: a watch opened while the reader waits for the lock has a later
        // `since` and gets nothing from this batch. The datagrams of one batch share this time.
        const Clock::time_point now = Clock::now();
        Settled settled;
        {
            const std::lock_guard lock(guard);
            while (const std::optional<AnnouncementSocket::Datagram> datagram = socket.receive()) {
                const auto watched = watches.find(datagram->sourceAddress);
                if (watched != watches.end() && !watched->decided && now >= watched->since)
                    watched->announcements.append({now, announcementVersion(datagram->payload)});
            }
            // Needed on a pass without datagrams too, since neither a wait running out nor a stop
            // request brings one.
            decideWhatCan(settled);
        }
        tell(settled);
    }
}

// Under the guard.
void UpdateVerifier::decideWhatCan(Settled &settled)
{
    const bool stopping = stop && stop->load();
    const Clock::time_point now = Clock::now();
    for (auto watched = watches.begin(); watched != watches.end(); ++watched) {
        if (watched->decided)
            continue;
        // Comes before the look at `end`, so that a stop also settles watches whose update has no
        // known outcome yet.
        if (stopping) {
            settle(watched.key(), *watched, {}, settled);
            continue;
        }
        if (!watched->end)
            continue; // the update's outcome is not known yet
        std::optional<Verdict> verdict = VerificationRule::decide(watched->announcements, watched->since, now,
                                                                  *watched->end, timing.restartSilence);
        if (!verdict)
            continue;
        // Without the answer only the new version proves the update.
        if (watched->answerLost && verdict->verification != Verification::Confirmed)
            verdict = Verdict{};
        settle(watched.key(), *watched, *verdict, settled);
    }
}

// Under the guard; the callbacks follow once it is released.
void UpdateVerifier::settle(const QString &ipAddress, Watch &watched, const Verdict &verdict, Settled &settled)
{
    watched.decided = true;
    watched.verdict = verdict;
    watched.announcements.clear();
    settled.append({ipAddress, verdict});
    // One for each entry in `settled`; tell() takes the same number off again.
    ++telling;
}

// Without the guard: a callback may take its time (the ledger writes).
void UpdateVerifier::tell(const Settled &settled)
{
    if (settled.isEmpty())
        return;
    if (decided) {
        for (const auto &[ipAddress, verdict] : settled)
            decided(ipAddress, verdict);
    }
    // Counted down only now, so that waitForAll() and waitFor() return after the callbacks have. A
    // callback must not call either: its own verdict is still counted, and the wait would never
    // end.
    const std::lock_guard lock(guard);
    telling -= static_cast<int>(settled.size());
    changed.notify_all();
}

bool UpdateVerifier::allDecided(const QStringList &ipAddresses) const
{
    return std::all_of(ipAddresses.cbegin(), ipAddresses.cend(), [&](const QString &ip) {
        const auto watched = watches.find(ip);
        // An address never watched, or dropped meanwhile, counts as decided; otherwise waitFor()
        // would hang on it.
        return watched == watches.end() || watched->decided;
    });
}

void UpdateVerifier::waitForAll()
{
    std::unique_lock lock(guard);
    changed.wait(lock, [&] {
        return telling == 0
               && std::all_of(watches.cbegin(), watches.cend(), [](const Watch &watched) { return watched.decided; });
    });
}

void UpdateVerifier::waitFor(const QStringList &ipAddresses)
{
    std::unique_lock lock(guard);
    changed.wait(lock, [&] { return telling == 0 && allDecided(ipAddresses); });
}

UpdateVerifier::Verdict UpdateVerifier::verdict(const QString &ipAddress) const
{
    const std::lock_guard lock(guard);
    // A missing watch reads as a default one, and an undecided one still has its initial verdict:
    // both give NotChecked.
    return watches.value(ipAddress).verdict;
}

int UpdateVerifier::portError() const
{
    const std::lock_guard lock(guard);
    return openError;
}
