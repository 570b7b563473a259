// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

// The end of a run that --timeout sets: after it no further device is
// started. Without --timeout it never passes.
class RunDeadline {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    RunDeadline() = default;
    // now: where the time comes from (tests move it on).
    RunDeadline(Clock::time_point endsAt, Now clock) : end(endsAt), now(std::move(clock)) {}

    bool passed() const { return end && now() >= *end; }

    // wanted, or less when the deadline comes sooner.
    std::chrono::milliseconds within(std::chrono::milliseconds wanted) const
    {
        if (!end)
            return wanted;
        // Rounded up: a wait that ends before the deadline would not see it pass.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - now());
        return std::clamp(left, std::chrono::milliseconds(0), wanted);
    }

private:
    std::optional<Clock::time_point> end;
    Now now;
};
