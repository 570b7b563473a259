// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

// What an update tells its owner while it runs; the outcome repeats it at the end.
class UpdateEvents {
public:
    virtual ~UpdateEvents() = default;
    // Once the listing has shown which path the update takes.
    virtual void updatePathChosen(UpdatePath) {}
    // Each time a command that changes the module has gone out.
    virtual void moduleChanged() {}
    // The module answered "boot image" or "ftp update" with success, right
    // now: from here on it installs the image and restarts by itself.
    virtual void updateTaken() {}
};
