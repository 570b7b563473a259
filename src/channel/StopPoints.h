// SPDX-License-Identifier: MIT
#pragma once

// The points at which an update asks its owner whether to go on.
enum class UpdateStep {
    Start,        // nothing has been sent to the device yet
    ChangeModule, // the next command changes the module: a "set", "boot image" or the first "ftp update"
};

// Why an owner ends an update at a stop point.
enum class StopCause {
    None,        // go on
    DryRun,      // everything up to the first change has been seen: it would update
    Interrupted, // the user asked to stop
    Deadline,    // the run's deadline passed
    NotRecorded, // the ledger could not record that the module is about to change
};

class StopPoints {
public:
    virtual ~StopPoints() = default;
    // Asked before the update starts on the device and before each command
    // that changes the module, up to the first one it cannot take back ("boot
    // image", the first "ftp update"); after that the update is carried to
    // its end without asking. Anything but None ends the update there, with
    // the connection closed and no result message.
    virtual StopCause stopBefore(UpdateStep) { return StopCause::None; }
};
