// SPDX-License-Identifier: MIT
#pragma once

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
// from the first watch to the end of the last and drains it; a module's
// announcements count from the moment its update was taken, matched by its
// address (announcements carry no MAC address). Watches run beside the
// updates: they hold no job.
class UpdateVerifier {
public:
    using Verdict = VerificationRule::Verdict;
    // Called on the reader's thread as each watch is decided.
    using Decided = std::function<void(const QString &ipAddress, const Verdict &verdict)>;

    // stop: a stop request ends every watch still open as NotChecked.
    UpdateVerifier(std::chrono::milliseconds wait, const std::atomic<bool> *stop, Decided decided = {});
    ~UpdateVerifier();
    UpdateVerifier(const UpdateVerifier &) = delete;
    UpdateVerifier &operator=(const UpdateVerifier &) = delete;

    // The module at this address took its update just now. Any thread.
    void watch(const QString &ipAddress);
    // Returns once every watch so far is decided.
    void waitForAll();
    // Returns once the watches of these addresses are decided.
    void waitFor(const QStringList &ipAddresses);
    // NotChecked for an address never watched.
    Verdict verdict(const QString &ipAddress) const;
    // The errno of an announcement port that could not be held; 0 while all is well.
    int portError() const;

private:
    struct Watch {
        VerificationRule::Clock::time_point since;
        QList<VerificationRule::Heard> announcements;
        bool decided = false;
        Verdict verdict;
    };

    using Settled = QList<std::pair<QString, Verdict>>;

    void read();
    void decideWhatCan(Settled &settled);
    void settle(const QString &ipAddress, Watch &watched, const Verdict &verdict, Settled &settled);
    void tell(const Settled &settled);
    bool allDecided(const QStringList &ipAddresses) const;

    const std::chrono::milliseconds wait;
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
