// SPDX-License-Identifier: MIT
#pragma once

#include "channel/ProtocolTiming.h"

#include <chrono>

// The simulator records on its own thread: wait (boundedly) until it has.
template <typename Condition> bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pause(std::chrono::milliseconds(5));
    }
    return true;
}
