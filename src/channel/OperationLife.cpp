// SPDX-License-Identifier: MIT
#include "channel/OperationLife.h"

// Passes each event of an operation on to the attached trackers, one after the other on the
// calling thread. All the event methods go through tell(), which runs a small lambda on every
// tracker; begun() and aboutToChange() also combine the answers into one. No lock guards the list,
// so attaching must be over before events arrive.
OperationTracker &OperationTracker::nobody()
{
    // One shared instance, built at the first call and alive until the program ends, so a
    // reference to it can serve as a default argument.
    static OperationTracker none;
    return none;
}

void OperationLife::attach(std::unique_ptr<OperationTracker> tracker)
{
    if (tracker)
        trackers.push_back(std::move(tracker));
}

template <typename Event> void OperationLife::tell(const Event &event)
{
    for (const std::unique_ptr<OperationTracker> &tracker : trackers)
        event(*tracker);
}

bool OperationLife::begun()
{
    // Every tracker hears it, even after one could not take it.
    bool all = true;
    // The call stands left of &&, because "all && tracker.begun()" would skip the remaining
    // trackers after the first false. With no trackers the answer is true.
    tell([&](OperationTracker &tracker) { all = tracker.begun() && all; });
    return all;
}

void OperationLife::stepReached(Step step)
{
    tell([&](OperationTracker &tracker) { tracker.stepReached(step); });
}

void OperationLife::identified(const QString &macAddress)
{
    tell([&](OperationTracker &tracker) { tracker.identified(macAddress); });
}

void OperationLife::pathChosen(UpdatePath path)
{
    tell([&](OperationTracker &tracker) { tracker.pathChosen(path); });
}

bool OperationLife::aboutToChange()
{
    bool all = true;
    // As in begun(), one refusal makes the answer false, yet the later trackers are still asked.
    tell([&](OperationTracker &tracker) { all = tracker.aboutToChange() && all; });
    return all;
}

void OperationLife::installRequested(int attempt)
{
    tell([&](OperationTracker &tracker) { tracker.installRequested(attempt); });
}

void OperationLife::answerLost()
{
    tell([](OperationTracker &tracker) { tracker.answerLost(); });
}

void OperationLife::updateTaken()
{
    tell([](OperationTracker &tracker) { tracker.updateTaken(); });
}

void OperationLife::progressed(int position)
{
    tell([&](OperationTracker &tracker) { tracker.progressed(position); });
}

void OperationLife::ended(const OperationOutcome &outcome)
{
    tell([&](OperationTracker &tracker) { tracker.ended(outcome); });
}

void OperationLife::verified(Verification verification, const QString &versionAfter)
{
    tell([&](OperationTracker &tracker) { tracker.verified(verification, versionAfter); });
}
