// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationLife.h"
#include "fleet/DeviceReport.h"
#include "fleet/VerificationRule.h"

#include <optional>

class KeepAwake;
class OperationRecorder;
class RunLedger;
class RunPolicy;
class UpdateVerifier;
struct FleetDevice;
struct FleetUpdateRequest;

// The update of one device within a fleet run, on its own connection. Its
// life is told to the trackers attached to it once: the ledger's recorder,
// the sleep lock, the progress on the terminal and the watch afterwards.
class DeviceUpdateJob {
public:
    struct Run {
        const FleetUpdateRequest &request;
        RunLedger &ledger;
        const RunPolicy &policy;
        UpdateVerifier *verifier; // none: updated modules are not watched
        KeepAwake &awake;
    };

    DeviceUpdateJob(const Run &run, const FleetDevice &device, DeviceReport &reported);
    ~DeviceUpdateJob();
    DeviceUpdateJob(const DeviceUpdateJob &) = delete;
    DeviceUpdateJob &operator=(const DeviceUpdateJob &) = delete;

    // Runs the update and leaves its outcome in the report, ended unless its
    // watch decides how it ended (endsWithItsWatch()).
    void run();
    // The answer to the download was lost and the module is watched: its
    // watch decides the outcome.
    bool endsWithItsWatch() const { return watchDecides; }
    // The watch of its module ended so (on the watch's thread).
    void watchEnded(const VerificationRule::Verdict &verdict);
    // The ledger stayed locked by another program: the update was not started.
    bool lockedOut() const;

private:
    class Watch;

    std::optional<OperationOutcome> keptBackOnRecord(const QString &macAddress);

    const Run context;
    const FleetDevice &device;
    DeviceReport &reported;
    OperationLife life;
    OperationRecorder *recorder = nullptr; // owned by the life
    Watch *watch = nullptr;                // owned by the life
    bool watchDecides = false;
};
