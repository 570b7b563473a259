// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The windows' own waits, handed to what needs them. The program uses the
// defaults; tests shorten them.
struct UiTiming {
    using ms = std::chrono::milliseconds;

    ms themeIconDelay{500}; // from the main dialog's first paint to reading the icon theme
    // While the main dialog closes: how often it drops its worker's calls to
    // the GUI thread until the worker has returned.
    ms workerEndCheck{5};
};
