// SPDX-License-Identifier: MIT
#pragma once

#include "channel/UpdateEvents.h"
#include "fleet/DeviceReport.h"

#include <optional>

class FleetLedger;
class RunPolicy;
class UpdateVerifier;
struct FleetDevice;
struct FleetUpdateRequest;

// The update of one device within a fleet run, on its own connection: its
// record in the ledger, its watch and its progress follow what the update
// tells as it goes.
class DeviceUpdateJob : public UpdateEvents {
public:
    struct Run {
        const FleetUpdateRequest &request;
        FleetLedger &ledger;
        const RunPolicy &policy;
        UpdateVerifier *verifier; // none: updated modules are not watched
    };

    DeviceUpdateJob(const Run &run, const FleetDevice &device, DeviceReport &reported);

    // Runs the update and leaves its outcome in the report. Returns the
    // operation's id in the ledger (0: none).
    qint64 run();
    // The answer to the download was lost and the module is watched: its
    // watch decides the outcome, and completes the record.
    bool endsWithItsWatch() const { return watchDecides; }

    void updatePathChosen(UpdatePath path) override;
    void installCommandSent() override;
    void installAnswerLost() override;
    void updateTaken() override;

private:
    std::optional<OperationOutcome> keptBackOnRecord(const QString &macAddress);

    const Run context;
    const FleetDevice &device;
    DeviceReport &reported;
    std::optional<UpdatePath> path;
    bool watchOpened = false;
    bool answerLost = false;
    bool watchDecides = false;
};
