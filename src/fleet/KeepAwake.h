// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <functional>
#include <memory>
#include <mutex>

class OperationTracker;

// Keeps the PC from sleeping while a run updates modules: a suspend in the
// middle of a download could leave a module without working firmware. The
// lock is taken once, when the first update of the run reaches its module,
// and released when the run ends; a run that reaches no module takes none.
class KeepAwake {
public:
    // take: the system's lock (the sleep inhibitor), held while what it
    // gives lives; empty: nothing is held.
    using Take = std::function<std::shared_ptr<void>()>;

    explicit KeepAwake(Take take);
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    // The one place that decides who holds the run awake: an update that
    // changes modules, once it connects to one; a dry run or an LED check
    // never. None for an operation that holds nothing.
    std::unique_ptr<OperationTracker> trackerFor(Operation operation, bool dryRun);

    // Takes the lock unless it was taken already. Any thread.
    void hold();
    // The run changes no module any more: the lock goes.
    void release();

private:
    Take take;
    std::mutex guard;
    bool taken = false;
    std::shared_ptr<void> held;
};
