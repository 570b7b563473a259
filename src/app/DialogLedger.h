// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerOptions.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class Ledger;
struct FirmwareSettings;

// The dialog's entries in the ledger, written in order on a thread of their
// own: the ledger is opened with the first of them, never on the GUI thread,
// and nothing the dialog does waits for it but an update's start, on the
// update's worker. A ledger that cannot be written never stops the dialog:
// its first problem is one line on standard error.
class DialogLedger {
public:
    using Warn = std::function<void(const QString &line)>;

    // warn: where the one line about a problem goes; standard error by default.
    // The dialog updates modules: by default it may set a damaged ledger aside.
    explicit DialogLedger(QString path, Warn warn = {}, LedgerOptions options = LedgerOptions{false, true});

    // The dialog's options with the settings' LedgerRetentionDays; a value
    // that is no number of days keeps the default, and warn says so.
    static LedgerOptions optionsFrom(const FirmwareSettings &settings, const Warn &warn = {});
    // Writes what is still queued, then ends its thread.
    ~DialogLedger();
    DialogLedger(const DialogLedger &) = delete;
    DialogLedger &operator=(const DialogLedger &) = delete;

    // Queues the work; the future is ready once it has run.
    std::future<void> post(std::function<void(DialogLedger &, Ledger &)> work);

    // For the work: says a problem once, and tells whether the call went well.
    template <typename Result> bool checked(const Result &result)
    {
        if (!result.ok())
            warnOnce(result.error().message);
        return result.ok();
    }

private:
    void warnOnce(const QString &message);
    void serve();

    const QString path;
    const Warn warn;
    const LedgerOptions options;
    std::unique_ptr<Ledger> ledger; // on the writer's thread only
    bool warned = false;            // likewise
    std::mutex guard;
    std::condition_variable queued;
    std::deque<std::packaged_task<void()>> tasks;
    bool ending = false;
    std::thread writer;
};
