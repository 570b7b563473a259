// SPDX-License-Identifier: MIT
#pragma once

#include "support/BoundSocket.h"

// A UDP port that is free on every local address right now (0 when none could be found).
inline quint16 freeUdpPort()
{
    return BoundSocket(SOCK_DGRAM, "0.0.0.0").port;
}
