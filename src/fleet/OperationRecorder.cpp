// SPDX-License-Identifier: MIT
#include "fleet/OperationRecorder.h"

#include "channel/OutcomeWords.h"
#include "fleet/RunLedger.h"
#include "ledger/Ledger.h"
#include "ledger/OutcomeRecord.h"

struct OperationRecorder::Record {
    OperationStart start;
    qint64 id = 0; // 0 until the start is on record
    QString macAddress;
    bool locked = false; // the last write that failed met another program's lock
};

namespace {
using Clock = std::chrono::steady_clock;

bool isLock(const LedgerErrorKind kind)
{
    return kind == LedgerErrorKind::Busy;
}
} // namespace

OperationRecorder::OperationRecorder(RunLedger &runLedger, OperationStart start, Mode recordMode, bool watched,
                                     std::chrono::milliseconds spent)
    : ledger(runLedger), mode(recordMode), watchFollows(watched), spentBefore(spent),
      record(std::make_shared<Record>(Record{std::move(start), 0, {}, false}))
{
}

// When the mode waits for the job (a StartOnly recorder only for the writes
// that could veto: the start and the mark before a change), runs it on the
// caller's thread, whose ledger calls wait for the ledger's own thread;
// otherwise hands the whole job to the ledger's thread without waiting.
// Gives whether the job went well, for a strict recorder to veto on.
bool OperationRecorder::write(const Job &job, bool vetoes)
{
    if (!ledger.recording())
        return true;
    const bool waits = mode == Mode::Strict || mode == Mode::Waiting || (mode == Mode::StartOnly && vetoes);
    if (!waits) {
        // The job may run after this recorder is gone: it keeps what it needs.
        ledger.post([job, run = &ledger, shared = record] { job(*run, *shared); });
        return true;
    }
    const bool done = job(ledger, *record);
    return done || mode != Mode::Strict;
}

bool OperationRecorder::lockedOut() const
{
    return mode == Mode::Strict && record->locked;
}

bool OperationRecorder::begun()
{
    begin = Clock::now();
    return write(
        [](RunLedger &run, Record &shared) {
            const LedgerResult<qint64> id = run.book()->beginOperation(shared.start);
            shared.locked = !id.ok() && isLock(id.error().kind);
            shared.id = run.checked(id).value_or(0);
            return shared.id != 0;
        },
        true);
}

void OperationRecorder::identified(const QString &macAddress)
{
    write(
        [macAddress](RunLedger &, Record &shared) {
            shared.macAddress = macAddress;
            return true;
        },
        false);
}

bool OperationRecorder::aboutToChange()
{
    return write(
        [](RunLedger &run, Record &shared) {
            if (shared.id == 0)
                return false;
            const LedgerStatus marked = run.book()->markChanging(shared.id);
            shared.locked = !marked.ok() && isLock(marked.error().kind);
            return run.checked(marked).has_value();
        },
        true);
}

void OperationRecorder::updateTaken()
{
    taken = true;
}

void OperationRecorder::ended(const OperationOutcome &outcome)
{
    const auto duration = spentBefore + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    OperationEnd end = operationEnd(outcome, duration.count());
    // An update that took, and is watched, has its verification still to come.
    if (outcome.operation == Operation::Update && !(watchFollows && taken && outcome.result == Result::Updated))
        end.verification = OutcomeWords::of(Verification::NotChecked);
    write(
        [end](RunLedger &run, Record &shared) {
            if (shared.id == 0)
                return false;
            OperationEnd withMac = end;
            withMac.macAddress = shared.macAddress;
            return run.checked(run.book()->completeOperation(shared.id, withMac)).has_value();
        },
        false);
}

void OperationRecorder::verified(Verification verification, const QString &versionAfter)
{
    VerificationRecord verified;
    verified.verification = OutcomeWords::of(verification);
    verified.versionAfter = versionAfter;
    if (verification != Verification::NotChecked)
        verified.verifiedBy = OutcomeWords::of(VerifiedBy::Watch);
    write(
        [verified](RunLedger &run, Record &shared) {
            if (shared.id == 0)
                return false;
            VerificationRecord decided = verified;
            decided.id = shared.id;
            return run.checked(run.book()->recordVerification(decided)).has_value();
        },
        false);
}
