// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetTiming.h"
#include "fleet/VerificationRule.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Watches updated modules until their announcements tell whether the new
// firmware runs (VerificationRule). One reader holds the announcement port
// from the first watch opened to the end of the last and drains it; a
// module's announcements count from the moment it was asked to install its
// update, matched by its address (announcements carry no MAC address).
// Nothing is decided before the update's outcome is known, and the wait
// counts from that outcome. Watches run beside the updates: they hold no job.
class UpdateVerifier {
public:
    using Verdict = VerificationRule::Verdict;
    // Called on the reader's thread as each watch is decided (or on the
    // thread that settles it when the port could not be held).
    using Decided = std::function<void(const QString &ipAddress, const Verdict &verdict)>;

    // stop: a stop request ends every watch still open as NotChecked.
    UpdateVerifier(std::chrono::milliseconds wait, const FleetTiming &timing, const std::atomic<bool> *stop,
                   Decided decided = {});
    ~UpdateVerifier();
    UpdateVerifier(const UpdateVerifier &) = delete;
    UpdateVerifier &operator=(const UpdateVerifier &) = delete;

    // The module at this address was asked to install its update just now
    // and may fall silent before its answer: its announcements, and its
    // silence, count from here. Any thread.
    void open(const QString &ipAddress);
    // Its module took the update just now: the watch, opened now unless it
    // was, is decided as soon as the announcements tell, within the wait.
    void taken(const QString &ipAddress);
    // The answer to its update command was lost: only a new version heard
    // within the wait from now proves that the update went through
    // (Confirmed); anything else ends NotChecked.
    void answerLost(const QString &ipAddress);
    // Its update ended otherwise: nothing to watch.
    void drop(const QString &ipAddress);

    // Returns once every watch so far is decided.
    void waitForAll();
    // Returns once the watches of these addresses are decided.
    void waitFor(const QStringList &ipAddresses);
    // NotChecked for an address never watched.
    Verdict verdict(const QString &ipAddress) const;
    // The errno of an announcement port that could not be held; 0 while all is well.
    int portError() const;

private:
    using Clock = VerificationRule::Clock;
    struct Watch {
        Clock::time_point since;
        std::optional<Clock::time_point> end; // set once the update's outcome is known
        bool answerLost = false;
        QList<VerificationRule::Heard> announcements;
        bool decided = false;
        Verdict verdict;
    };

    using Settled = QList<std::pair<QString, Verdict>>;

    // Under the guard: the watch of this address, opened now unless it is.
    Watch &opened(const QString &ipAddress, Settled &settled);
    void outcomeKnown(const QString &ipAddress, bool lost);
    void read();
    void decideWhatCan(Settled &settled);
    void settle(const QString &ipAddress, Watch &watched, const Verdict &verdict, Settled &settled);
    void tell(const Settled &settled);
    bool allDecided(const QStringList &ipAddresses) const;

    const std::chrono::milliseconds wait;
    const FleetTiming timing;
    const std::atomic<bool> *stop;
    Decided decided;
    mutable std::mutex guard;
    std::condition_variable changed;
    QHash<QString, Watch> watches;
    int openError = 0;
    int telling = 0; // verdicts settled whose callbacks have not returned yet
    bool quitting = false;
    std::thread reader;
};
