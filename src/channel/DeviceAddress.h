// SPDX-License-Identifier: MIT
#pragma once

#include <netinet/in.h>

// False for the addresses that no module can have: "this network"
// (0.0.0.0/8, which Linux connects to the machine itself), multicast
// (224.0.0.0/4), the reserved block (240.0.0.0/4) and the limited broadcast.
// Loopback stays a device address: the simulated modules live there.
bool isDeviceAddress(in_addr address);
