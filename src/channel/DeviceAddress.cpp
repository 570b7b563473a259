// SPDX-License-Identifier: MIT
#include "channel/DeviceAddress.h"

#include <arpa/inet.h>

// Judges by the first octet alone, so 223.x.x.x passes and 224.x.x.x fails.
bool isDeviceAddress(in_addr address)
{
    const in_addr_t host = ntohl(address.s_addr);
    const unsigned firstOctet = host >> 24;
    // 240.0.0.0/4 contains 255.255.255.255.
    return firstOctet != 0 && firstOctet < 224;
}
