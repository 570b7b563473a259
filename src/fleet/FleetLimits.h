// SPDX-License-Identifier: MIT
#pragma once

#include "channel/ProtocolTiming.h"

#include <algorithm>
#include <chrono>

// The bounds and defaults of a fleet run.
namespace FleetLimits {
constexpr int defaultMaxDevices = 256; // distinct addresses kept while listening
constexpr int highestMaxDevices = 65536;
constexpr int defaultQueryJobs = 4;    // queries change nothing: several at once by default
constexpr int defaultUpdateJobs = 1;
constexpr int maxJobs = 64;

// As long as the dialog listens when no device answers: its empty polls in all.
inline std::chrono::milliseconds defaultListenTime()
{
    return timing().emptyPollPause * timing().maxEmptyPolls;
}

// An update's queries change nothing on the devices: they go at the scan's
// pace even when the updates go one at a time.
constexpr int queryJobsOfUpdate(int updateJobs)
{
    return std::max(updateJobs, defaultQueryJobs);
}

// An update of every device that heard none has done nothing.
constexpr int defaultExpectMin(bool everyDeviceHeard)
{
    return everyDeviceHeard ? 1 : 0;
}
} // namespace FleetLimits
