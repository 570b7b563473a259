// SPDX-License-Identifier: MIT
#include "app/DialogLedger.h"

#include "ledger/Ledger.h"
#include "update/FirmwareSettings.h"

#include <cstdio>

namespace {
// Stands in wherever no Warn was given.
void toStandardError(const QString &line)
{
    std::fprintf(stderr, "tamsel-firmup: %s\n", qUtf8Printable(line));
}
} // namespace

// An empty warning is replaced here, so warn can be called without a check. The thread starts in
// the initialiser list, which is sound because writer is the last member declared: the mutex,
// queue and flags that serve() uses already exist.
DialogLedger::DialogLedger(QString ledgerPath, Warn warning, LedgerOptions given)
    : path(std::move(ledgerPath)), warn(warning ? std::move(warning) : Warn(toStandardError)), options(given),
      writer([this] { serve(); })
{
}

LedgerOptions DialogLedger::optionsFrom(const FirmwareSettings &settings, const Warn &warn)
{
    LedgerOptions options{false, true};
    if (settings.ledgerRetentionDays.isEmpty())
        return options;
    if (const std::optional<std::chrono::days> days = LedgerOptions::retentionFromText(settings.ledgerRetentionDays)) {
        options.retention = *days;
    } else {
        (warn ? warn : Warn(toStandardError))(
            QStringLiteral("%1: LedgerRetentionDays wants a number of days from 0 to %2; the ledger keeps %3 days")
                .arg(settings.ledgerRetentionDaysSetAt)
                .arg(LedgerOptions::longestRetentionDays)
                .arg(LedgerOptions::defaultRetentionDays));
    }
    return options;
}

// Sets ending under the lock, so the writer cannot miss it between testing its condition and going
// to sleep. The join lasts until the queue is empty.
DialogLedger::~DialogLedger()
{
    {
        const std::lock_guard lock(guard);
        ending = true;
    }
    queued.notify_all();
    writer.join();
}

std::future<void> DialogLedger::post(std::function<void(DialogLedger &, Ledger &)> work)
{
    // An exception from the work or from opening the ledger lands in the future, so the writer
    // thread survives it. If opening threw, ledger is still null and the next task tries again.
    std::packaged_task<void()> task([this, work = std::move(work)] {
        if (!ledger)
            ledger = std::make_unique<Ledger>(path, options); // holds the run lock while the dialog runs
        work(*this, *ledger);
        for (const QString &notice : ledger->takeNotices())
            warn(notice);
    });
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(guard);
        tasks.push_back(std::move(task));
    }
    queued.notify_one();
    return done;
}

// Needs no lock for warned, as it is reached from work on the writer's thread. Notices do not pass
// through here and are not limited to one.
void DialogLedger::warnOnce(const QString &message)
{
    if (warned)
        return;
    warned = true;
    warn(QStringLiteral("ledger: %1; going on without it").arg(message));
}

void DialogLedger::serve()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(guard);
            queued.wait(lock, [this] { return ending || !tasks.empty(); });
            // Being awake with no tasks means ending is set; testing the queue and not the flag
            // lets queued work finish first.
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // Runs outside the lock, so post() does not wait for the disk.
        task();
    }
}
