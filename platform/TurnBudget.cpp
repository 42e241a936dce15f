/*
 * Shares one per-turn budget among slices: startSlice resets the tally after a gap longer than
 * kBackToBack and grants what remains of kShared; endSlice adds the slice's time.
 */
#include "platform/TurnBudget.h"

#include <algorithm>

namespace kestrova::platform {

TurnBudget &TurnBudget::shared() {
    static TurnBudget budget;
    return budget;
}

std::chrono::nanoseconds TurnBudget::startSlice(Clock::time_point now) {
    m_started = now;
    if (now - m_lastEnded > kBackToBack)
        m_taken = {};
    return std::max(std::chrono::nanoseconds(kShared - m_taken), std::chrono::nanoseconds(0));
}

void TurnBudget::endSlice(Clock::time_point now) {
    m_lastEnded = now;
    m_taken += now - m_started;
}

} // namespace kestrova::platform
