// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <QString>

// Hears the life of one operation on a device as it happens: begun, the
// steps it reaches, about to change the module, the update taken, ended,
// verified. Trackers attach to an operation's life (OperationLife), the
// same way whoever runs it: the ledger's recorder, the sleep lock, the
// command line's progress, the verification's watch.
class OperationTracker {
public:
    virtual ~OperationTracker() = default;

    // Before anything goes to the device. False: a tracker that must have
    // the operation on record before it goes on could not record it.
    virtual bool begun() { return true; }
    // Each step as the operation reaches it.
    virtual void stepReached(Step) {}
    // The module named itself so in answer to "get mac" on the connection that acts.
    virtual void identified(const QString &) {}
    // Once the listing has shown which path the update takes.
    virtual void pathChosen(UpdatePath) {}
    // Just before the first command that changes the module. False: a
    // tracker that must have that on record could not record it, and the
    // module is left as it is.
    virtual bool aboutToChange() { return true; }
    // "boot image" or "ftp update" (attempt 1 to 3) has gone out: the module
    // may install and restart from now on, before its answer comes.
    virtual void installRequested(int) {}
    // The answer to that command did not come; the connection is closed and
    // whether the module took the update is not known.
    virtual void answerLost() {}
    // The module answered "boot image" or "ftp update" with success, right now.
    virtual void updateTaken() {}
    // The update's progress, 0 to 100, as the dialog's bar shows it.
    virtual void progressed(int) {}
    virtual void ended(const OperationOutcome &) {}
    // What the module's announcements said after its update.
    virtual void verified(Verification, const QString &) {}

    // A tracker that hears everything and does nothing, for an operation
    // that nobody tracks.
    static OperationTracker &nobody();
};
