// SPDX-License-Identifier: MIT
#pragma once

// Counts the announcement listener's receives on the announcement port as the
// system call returns them, without touching the listener: the benchmark is
// linked with the recvfrom calls routed through a counter
// (-Wl,--wrap=recvfrom). A poll that found nothing is the one the listener
// follows with its pause.
namespace AnnouncementPolls {
void reset();
int empty();
int received();
} // namespace AnnouncementPolls
