// SPDX-License-Identifier: MIT
#include "fleet/KeepAwake.h"

#include "channel/OperationTracker.h"

namespace {
// Passes an update's Connect step on to hold(), which takes the run's lock at most once; hold()
// and release() share a mutex.
class HoldOnConnect : public OperationTracker {
public:
    explicit HoldOnConnect(KeepAwake &run) : awake(run) {}

    void stepReached(Step step) override
    {
        if (step == Step::Connect)
            awake.hold();
    }

private:
    KeepAwake &awake;
};
} // namespace

KeepAwake::KeepAwake(Take taker) : take(std::move(taker)) {}

std::unique_ptr<OperationTracker> KeepAwake::trackerFor(Operation operation, bool dryRun)
{
    if (operation != Operation::Update || dryRun)
        return nullptr;
    return std::make_unique<HoldOnConnect>(*this);
}

void KeepAwake::release()
{
    const std::lock_guard lock(guard);
    held.reset();
}

void KeepAwake::hold()
{
    const std::lock_guard lock(guard);
    if (taken)
        return;
    // Stays true after release(), so a later Connect takes no second lock, nor does one after take
    // gave null.
    taken = true;
    if (take)
        held = take();
}
