// SPDX-License-Identifier: MIT
#pragma once

#include "channel/StopPoints.h"

#include <optional>

// How a device operation ended, as data: the dialog turns it into its
// numbered texts (DialogTexts.h), the command-line program into table rows
// and JSON, the ledger into a record. The words for each value are in
// OutcomeWords.h, and only there.

enum class Operation { Query, LedCheck, Update };

enum class Result {
    Ok,            // query and LED check: answered, or the LED blinked
    Updated,
    WouldUpdate,   // dry run: an update would go ahead
    UpToDate,      // a newer version than the updatable one
    NotApplicable, // an older or unreadable version: this program cannot update it
    RestartPending, // updated before and on record as waiting for its restart: not updated again
    Held,           // updated before and on record as not taken: kept back, not updated again
    Refused,
    Failed,
    NotDone,
    NotFound,
};

enum class ReasonCode {
    None,
    VersionUnknown,
    NotFound,         // nothing answers there, or the module there has another MAC address
    NoAnswer,
    NoMac,
    AdHoc,
    NoInternet,
    Settings,
    PasswordRequired, // the module wants a password that the owner does not have
    WrongPassword,
    UpdateFailed,
    Interrupted,
    Deadline,
    ListenFailed,
    RolloutHalted,    // the rollout's limits stopped it before this device started
    NotTakenBefore,   // held: its last update did not take
    NotRecorded,      // not done: the ledger could not record what must precede a change
};

// What the module's announcements said after its update.
enum class Verification {
    NotChecked,     // no update, a dry run, no wait, or a stop that ended the watch early
    Confirmed,      // it announced a version other than the updatable one
    RestartPending, // still on the old version, without a restart since the update
    NotTaken,       // it restarted and came back on the old version
    Silent,         // not heard at the end of the wait
};

// What decided a verification: the watch right after the update, or a later
// sighting of the module (a scan that heard it and asked its MAC address).
enum class VerifiedBy { Watch, Sighting };

enum class UpdatePath { BootImage, Download };

// The step an operation was in when it ended.
enum class Step {
    None,          // nothing was sent
    Connect,       // opening the command port
    Login,         // the password prompt and sending "$$$"
    CommandMode,   // "$$$" sent, waiting for command mode
    Identity,      // "get mac" on the connection that acts
    InternetCheck, // "ping"
    Listing,       // "ls"
    Settings,      // the "set" commands of a download
    Install,       // "boot image" or "ftp update"
    Blink,         // "lites" sent, the LED blinks
    Done,
};

struct OperationOutcome {
    Operation operation = Operation::Update;
    Result result = Result::NotDone;
    ReasonCode reason = ReasonCode::None;
    std::optional<UpdatePath> path; // known once the listing was read
    bool changed = false;           // the module took a command that changes it
    Step lastStep = Step::None;
    bool ledMayBeBlinking = false;  // LED check: the second "lites" was not sent

    // One cause reads the same wherever it ends an operation.
    // Any ending, as given.
    static OperationOutcome of(Operation operation, Result result, ReasonCode reason = ReasonCode::None,
                               Step lastStep = Step::None);
    // Answered (query), blinked (LED check).
    static OperationOutcome ok(Operation operation, Step lastStep = Step::Done);
    static OperationOutcome failed(Operation operation, ReasonCode reason, Step lastStep);
    static OperationOutcome refused(Operation operation, ReasonCode reason, Step lastStep = Step::None);
    // Not started, or stopped before it changed anything: why.
    static OperationOutcome notDone(Operation operation, ReasonCode why, Step lastStep = Step::None);
    static OperationOutcome notFound(Operation operation, Step lastStep = Step::None);
    // Ended by its owner at a stop point: a dry run would update, a stop,
    // the deadline or a missing record leave it not done.
    static OperationOutcome stopped(Operation operation, StopCause cause, Step lastStep);
    // An update that the module took, by path.
    static OperationOutcome updated(UpdatePath path);

    // The same ending with what the update had learnt by then: its path, if
    // known, and whether the module took a changing command.
    OperationOutcome withWhatWasLearnt(std::optional<UpdatePath> path, bool changed) const;
    // The same ending, reached at lastStep.
    OperationOutcome atStep(Step lastStep) const;
    // The same ending of an LED check whose second "lites" was not sent.
    OperationOutcome withLedMayBeBlinking() const;

    friend bool operator==(const OperationOutcome &, const OperationOutcome &) = default;
};

// The results with which a device ended well: nothing left to do for it.
bool endedWell(Result result);
