// SPDX-License-Identifier: MIT
#include "channel/ProtocolTiming.h"

#include <thread>

namespace {
ProtocolTiming &current()
{
    // Built with the defaults on first use, so even a caller running during another file's static
    // initialization finds a complete object.
    static ProtocolTiming value;
    return value;
}
} // namespace

const ProtocolTiming &timing()
{
    return current();
}

void setTiming(const ProtocolTiming &replacement)
{
    current() = replacement;
}

void pause(std::chrono::milliseconds duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}
