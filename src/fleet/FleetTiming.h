// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The fleet's own waits, beside the protocol's: how long an updated module is
// watched, what silence counts as its restart, and how soon a waiting thread
// sees a stop. Handed to each run in its request; tests shorten them there.
struct FleetTiming {
    using ms = std::chrono::milliseconds;

    ms verificationWait{90000}; // how long an updated module is watched, unless told otherwise
    ms restartSilence{10000};   // a silence this long is a restart; heard within it at the end: alive
    ms stopCheckTick{50};       // threads that wait see a stop request or their wait's end this soon
};
