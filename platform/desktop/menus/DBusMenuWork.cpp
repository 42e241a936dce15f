// The exporter's work that runs over turns of the event loop, a share per turn.
#include "platform/desktop/menus/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

void DBusMenuExporter::queueWork(std::function<void()> work) {
    m_queuedWork.push_back(std::move(work));
    if (!std::exchange(m_isWorkQueued, true))
        QTimer::singleShot(0, this, &DBusMenuExporter::runQueuedWork);
}

void DBusMenuExporter::runQueuedWork() {
    m_isWorkQueued = false;
    const std::chrono::nanoseconds budget = TurnBudget::shared().startSlice();
    if (budget.count() == 0) {
        m_isWorkQueued = true;
        QTimer::singleShot(TurnBudget::kRetryAfter, this, &DBusMenuExporter::runQueuedWork);
        return;
    }
    // What the work queues meanwhile waits for the next turn, behind what this one leaves.
    auto work = std::exchange(m_queuedWork, {});
    std::size_t done = 0;
    // The work, for half of the turn's budget.
    m_turnLength = std::min<std::chrono::nanoseconds>(kLongestTurn, budget / 2);
    m_turn.start();
    while (done < work.size() && (done == 0 || m_turn.nsecsElapsed() < m_turnLength.count()))
        work[done++]();
    m_turn.invalidate();
    m_turnLength = kLongestTurn;
    TurnBudget::shared().endSlice();
    m_queuedWork.insert(m_queuedWork.begin(), std::make_move_iterator(work.begin() + std::ptrdiff_t(done)),
                        std::make_move_iterator(work.end()));
    if (!m_queuedWork.empty() && !std::exchange(m_isWorkQueued, true))
        QTimer::singleShot(0, this, &DBusMenuExporter::runQueuedWork);
}

} // namespace kestrova::platform::desktop
