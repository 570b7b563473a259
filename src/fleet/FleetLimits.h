// SPDX-License-Identifier: MIT
#pragma once

// The bounds and defaults of a fleet run.
namespace FleetLimits {
constexpr int defaultMaxDevices = 256; // distinct addresses kept while listening
constexpr int highestMaxDevices = 65536;
constexpr int defaultQueryJobs = 4;    // queries change nothing: several at once by default
constexpr int defaultUpdateJobs = 1;
constexpr int maxJobs = 64;
} // namespace FleetLimits
