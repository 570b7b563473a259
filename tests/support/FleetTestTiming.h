// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetTiming.h"

// The fleet's waits shortened for tests: updated modules are not watched
// unless a test asks for it (--verify-wait), and a restart is a short silence.
inline FleetTiming fastFleetTiming()
{
    FleetTiming fast;
    fast.verificationWait = std::chrono::milliseconds(0);
    fast.restartSilence = std::chrono::milliseconds(400);
    return fast;
}
