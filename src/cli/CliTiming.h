// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The command-line program's own waits, handed to what needs them. The
// program uses the defaults; tests shorten them.
struct CliTiming {
    using ms = std::chrono::milliseconds;

    // A signal that ends the program at once: longest wait for a write under
    // way, then for each stream to take the final document or line
    ms exitWriteWait{500};
};
