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
    // "boot image" or "ftp update" has gone out: the module may install and
    // restart from now on, before its answer comes.
    virtual void installCommandSent() {}
    // The answer to "boot image" or "ftp update" did not come: the connection
    // is closed, and whether the module took the update is not known.
    virtual void installAnswerLost() {}
    // The module answered "boot image" or "ftp update" with success, right
    // now: from here on it installs the image and restarts by itself.
    virtual void updateTaken() {}
};
