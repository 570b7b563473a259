// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationTracker.h"

#include <memory>
#include <vector>

// The life of one operation, told to every tracker attached to it, in the
// order attached. Trackers are attached once, before the operation begins;
// the life owns them. The events come from the operation's own thread, and
// verified() from whichever thread watches the module afterwards.
class OperationLife : public OperationTracker {
public:
    OperationLife() = default;
    OperationLife(const OperationLife &) = delete;
    OperationLife &operator=(const OperationLife &) = delete;

    // None attaches nothing.
    void attach(std::unique_ptr<OperationTracker> tracker);

    bool begun() override;
    void stepReached(Step step) override;
    void identified(const QString &macAddress) override;
    void pathChosen(UpdatePath path) override;
    bool aboutToChange() override;
    void installRequested(int attempt) override;
    void answerLost() override;
    void updateTaken() override;
    void progressed(int position) override;
    void ended(const OperationOutcome &outcome) override;
    void verified(Verification verification, const QString &versionAfter) override;

private:
    template <typename Event> void tell(const Event &event);

    std::vector<std::unique_ptr<OperationTracker>> trackers;
};
