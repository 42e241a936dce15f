#pragma once

#include <chrono>

namespace kestrova::platform {

// Work that the main thread does a slice per turn of its event loop (the rows of a long menu freed, a tray
// host's layouts and checks of one) shares one budget: the slices of several jobs that run back to back,
// with nothing else in between, hold the loop for their sum.
class TurnBudget {
public:
    using Clock = std::chrono::steady_clock;

    // What slices that run back to back may take together, well inside a frame.
    static constexpr std::chrono::milliseconds kShared{8};
    // A slice that starts within this long of the end of the last one runs back to back with it.
    static constexpr std::chrono::microseconds kBackToBack{500};
    // How long a slice that found no budget left waits before it asks again.
    static constexpr std::chrono::milliseconds kRetryAfter{1};

    // The main thread's, asked and told from it alone.
    static TurnBudget &shared();

    // Starts a slice: how long it may run; nothing when the slices just before it took the whole budget,
    // and it asks again on a later turn (kRetryAfter) without ending the slice.
    std::chrono::nanoseconds startSlice(Clock::time_point now = Clock::now());
    // Ends the slice started last.
    void endSlice(Clock::time_point now = Clock::now());

private:
    Clock::time_point m_started;
    Clock::time_point m_lastEnded;
    // What the slices since the loop last did anything else took.
    Clock::duration m_taken{};
};

} // namespace kestrova::platform
