// SPDX-License-Identifier: MIT
#include "channel/OperationOutcome.h"

// Builds the outcomes with which operations end and sorts results into good and bad endings. The
// named factories lead to of(), which sets four fields and leaves path, changed and
// ledMayBeBlinking at their defaults. The with... methods and atStep() then return altered copies,
// so an outcome can be refined in a chain without touching the one it came from.
bool endedWell(Result result)
{
    switch (result) {
    case Result::Ok:
    case Result::Updated:
    case Result::WouldUpdate:
    case Result::UpToDate:
    case Result::NotApplicable:
    // RestartPending and Held count as good endings although no update was made in this run.
    case Result::RestartPending:
    case Result::Held:
        return true;
    case Result::Refused:
    case Result::Failed:
    case Result::NotDone:
    case Result::NotFound:
        return false;
    }
    // Reached only by a value outside the enumeration. Without a default label, compilers can warn
    // when a new Result is not sorted here.
    return false;
}

OperationOutcome OperationOutcome::of(Operation operation, Result result, ReasonCode reason, Step lastStep)
{
    OperationOutcome outcome;
    outcome.operation = operation;
    outcome.result = result;
    outcome.reason = reason;
    outcome.lastStep = lastStep;
    return outcome;
}

OperationOutcome OperationOutcome::ok(Operation operation, Step lastStep)
{
    return of(operation, Result::Ok, ReasonCode::None, lastStep);
}

OperationOutcome OperationOutcome::failed(Operation operation, ReasonCode reason, Step lastStep)
{
    return of(operation, Result::Failed, reason, lastStep);
}

OperationOutcome OperationOutcome::refused(Operation operation, ReasonCode reason, Step lastStep)
{
    return of(operation, Result::Refused, reason, lastStep);
}

OperationOutcome OperationOutcome::notDone(Operation operation, ReasonCode why, Step lastStep)
{
    return of(operation, Result::NotDone, why, lastStep);
}

OperationOutcome OperationOutcome::notFound(Operation operation, Step lastStep)
{
    return of(operation, Result::NotFound, ReasonCode::NotFound, lastStep);
}

// Turns the cause of a stop into an ending: DryRun becomes WouldUpdate, which endedWell() accepts,
// while Deadline becomes NotDone with the reason Deadline, which it does not.
OperationOutcome OperationOutcome::stopped(Operation operation, StopCause cause, Step lastStep)
{
    switch (cause) {
    case StopCause::DryRun:
        return of(operation, Result::WouldUpdate, ReasonCode::None, lastStep);
    case StopCause::Deadline:
        return notDone(operation, ReasonCode::Deadline, lastStep);
    case StopCause::NotRecorded:
        return notDone(operation, ReasonCode::NotRecorded, lastStep);
    // None has no ending of its own and is reported as Interrupted.
    case StopCause::None:
    case StopCause::Interrupted:
        break;
    }
    return notDone(operation, ReasonCode::Interrupted, lastStep);
}

OperationOutcome OperationOutcome::updated(UpdatePath path)
{
    // of() leaves changed false, so the path and the change are added to its result afterwards.
    return of(Operation::Update, Result::Updated, ReasonCode::None, Step::Done).withWhatWasLearnt(path, true);
}

// Both fields are overwritten, not merged: passing std::nullopt clears a path that was set before.
OperationOutcome OperationOutcome::withWhatWasLearnt(std::optional<UpdatePath> learntPath, bool learntChanged) const
{
    OperationOutcome outcome = *this;
    outcome.path = learntPath;
    outcome.changed = learntChanged;
    return outcome;
}

OperationOutcome OperationOutcome::atStep(Step step) const
{
    OperationOutcome outcome = *this;
    outcome.lastStep = step;
    return outcome;
}

OperationOutcome OperationOutcome::withLedMayBeBlinking() const
{
    OperationOutcome outcome = *this;
    outcome.ledMayBeBlinking = true;
    return outcome;
}
