/*
 * Runs queued jobs in later event-loop turns. Each turn asks the shared TurnBudget for a slice,
 * runs jobs for half of it (capped at kLongestTurn), and puts the jobs it did not reach back at
 * the front of the queue.
 */
#include "platform/desktop/dbusmenu/DBusMenuWorkQueue.h"

#include "platform/TurnBudget.h"

#include <QTimer>

namespace kestrova::platform::desktop {

void DBusMenuWorkQueue::queue(std::function<void()> work) {
    m_queued.push_back(std::move(work));
    // Only the first job queued since the last run schedules a run, because m_isQueued stays set
    // until runQueued starts.
    if (!std::exchange(m_isQueued, true))
        QTimer::singleShot(0, this, &DBusMenuWorkQueue::runQueued);
}

void DBusMenuWorkQueue::runQueued() {
    m_isQueued = false;
    const std::chrono::nanoseconds budget = TurnBudget::shared().startSlice();
    // A zero slice means the turn has no time left: the run is retried after kRetryAfter, and
    // m_isQueued stays set so queue() schedules nothing meanwhile.
    if (budget.count() == 0) {
        m_isQueued = true;
        QTimer::singleShot(TurnBudget::kRetryAfter, this, &DBusMenuWorkQueue::runQueued);
        return;
    }
    // What the work queues meanwhile waits for the next turn, behind what this one leaves.
    auto work = std::exchange(m_queued, {});
    std::size_t done = 0;
    // The work, for half of the turn's budget.
    m_turnLength = std::min<std::chrono::nanoseconds>(kLongestTurn, budget / 2);
    m_turn.start();
    // The first job runs even past the limit, so each turn makes progress. A 6 ms slice gives
    // min(4 ms, 3 ms) = 3 ms.
    while (done < work.size() && (done == 0 || m_turn.nsecsElapsed() < m_turnLength.count()))
        work[done++]();
    m_turn.invalidate();
    m_turnLength = kLongestTurn;
    TurnBudget::shared().endSlice();
    m_queued.insert(m_queued.begin(), std::make_move_iterator(work.begin() + std::ptrdiff_t(done)),
                    std::make_move_iterator(work.end()));
    if (!m_queued.empty() && !std::exchange(m_isQueued, true))
        QTimer::singleShot(0, this, &DBusMenuWorkQueue::runQueued);
}

} // namespace kestrova::platform::desktop
