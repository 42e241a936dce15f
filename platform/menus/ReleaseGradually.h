#pragma once

#include "platform/TurnBudget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova::platform {

// Frees `values` (a vector or a list) from the last, a few milliseconds' worth per turn of the event loop,
// starting on a later turn: the rows of a very large menu (or the references to them) never hold the loop for
// longer than a fraction of a frame, where freeing them at once would take tens of milliseconds. `done` runs
// on a turn of its own once every value is gone. Main thread; without an application everything is freed at
// once.
template <typename Values> void releaseGradually(Values values, std::function<void()> done = {}) {
    // A slice frees for at most this long, well inside a frame; a menu row takes about a microsecond.
    static constexpr std::chrono::nanoseconds kLongestFreeing = std::chrono::milliseconds(2);
    static constexpr std::size_t kValuesBetweenClockReads = 256;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        values.clear();
        if (done)
            done();
        return;
    }
    auto remaining = std::make_shared<Values>(std::move(values));
    auto slice = std::make_shared<std::function<void()>>();
    *slice = [remaining, application, done = std::move(done), weakSlice = std::weak_ptr(slice)] {
        const auto again = [&](std::chrono::milliseconds after) {
            if (const auto next = weakSlice.lock())
                QTimer::singleShot(after, application, [next] { (*next)(); });
        };
        const std::chrono::nanoseconds budget = TurnBudget::shared().startSlice();
        if (budget.count() == 0)
            return again(TurnBudget::kRetryAfter);
        QElapsedTimer clock;
        clock.start();
        const qint64 freeUntil = std::min(budget, kLongestFreeing).count();
        while (!remaining->empty()) {
            for (std::size_t count = 0; count < kValuesBetweenClockReads && !remaining->empty(); ++count)
                remaining->pop_back();
            if (clock.nsecsElapsed() >= freeUntil)
                break;
        }
        TurnBudget::shared().endSlice();
        if (remaining->empty()) {
            *remaining = {};
            // On a turn of its own: whatever else was freed meanwhile (a menu's widgets) is gone by then.
            if (done)
                QTimer::singleShot(0, application, done);
            return;
        }
        again(std::chrono::milliseconds(0));
    };
    // The closure keeps itself alive through the timer that runs it next, and no longer.
    QTimer::singleShot(0, application, [slice] { (*slice)(); });
}

} // namespace kestrova::platform
