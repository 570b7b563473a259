// SPDX-License-Identifier: MIT
#include "app/DialogLedger.h"

#include "ledger/Ledger.h"

#include <cstdio>

namespace {
void toStandardError(const QString &line)
{
    std::fprintf(stderr, "tamsel-firmup: %s\n", qUtf8Printable(line));
}
} // namespace

DialogLedger::DialogLedger(QString ledgerPath, Warn warning)
    : path(std::move(ledgerPath)), warn(warning ? std::move(warning) : Warn(toStandardError)),
      writer([this] { serve(); })
{
}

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
    std::packaged_task<void()> task([this, work = std::move(work)] {
        if (!ledger)
            ledger = std::make_unique<Ledger>(path);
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
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}
