#include "platform/desktop/menus/DBusMenuWorkQueue.h"

#include "platform/FreedMemory.h"
#include "platform/TurnBudget.h"

#include <QTimer>

namespace kestrova::platform::desktop {

void DBusMenuWorkQueue::queue(std::function<void()> work) {
    m_queued.push_back(std::move(work));
    if (!std::exchange(m_isQueued, true))
        QTimer::singleShot(0, this, &DBusMenuWorkQueue::runQueued);
}

void DBusMenuWorkQueue::runQueued() {
    m_isQueued = false;
    const std::chrono::nanoseconds budget = TurnBudget::shared().startSlice();
    if (budget.count() == 0) {
        m_isQueued = true;
        QTimer::singleShot(TurnBudget::kRetryAfter, this, &DBusMenuWorkQueue::runQueued);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return budget - std::chrono::nanoseconds(clock.nsecsElapsed()); };
    // What the work queues meanwhile waits for the next turn, behind what this one leaves.
    auto work = std::exchange(m_queued, {});
    std::size_t done = 0;
    // What was freed since (a long menu's rows, let go of here or elsewhere) is filed away first, so that
    // the rows the work makes do not pay for it; the work waits while much is left. Then the work, for
    // half of what is left of the turn, and what it freed is filed away before anything else allocates.
    if (sortFreedBlocks(budget / 4)) {
        m_turnLength = std::min<std::chrono::nanoseconds>(kLongestTurn, left() / 2);
        m_turn.start();
        while (done < work.size() && (done == 0 || m_turn.nsecsElapsed() < m_turnLength.count()))
            work[done++]();
        m_turn.invalidate();
        m_turnLength = kLongestTurn;
        if (!sortFreedBlocks(left()))
            sortFreedBlocksSoon();
    }
    TurnBudget::shared().endSlice();
    m_queued.insert(m_queued.begin(), std::make_move_iterator(work.begin() + std::ptrdiff_t(done)),
                    std::make_move_iterator(work.end()));
    if (!m_queued.empty() && !std::exchange(m_isQueued, true))
        QTimer::singleShot(0, this, &DBusMenuWorkQueue::runQueued);
}

} // namespace kestrova::platform::desktop
