// The menu exporter's work that runs over turns of the event loop, a share per turn.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova::platform::desktop {

// Long menus are laid out, checked, held, let go of and forgotten a slice at a time. The jobs are queued
// here, and a turn runs what it has time for: the jobs of several long menus share a turn's time rather
// than taking it each, and share it with the rest of the main thread's sliced work (TurnBudget).
class DBusMenuWorkQueue : public QObject {
public:
    // A job goes at most this many rows a turn.
    static constexpr std::size_t kRowsPerSlice = 2048;
    // A slice goes this many rows at a time, for about this long a turn: what a row costs varies (its
    // picture, the rows a check matches it with, what an item lets go of), and several jobs may share a turn.
    static constexpr std::size_t kRowsPerRun = 256;
    static constexpr std::chrono::milliseconds kLongestTurn{4};

    explicit DBusMenuWorkQueue(QObject *parent = nullptr)
        : QObject(parent) {}

    // Runs `work` on a later turn, after what was queued before it.
    void queue(std::function<void()> work);
    // Runs `next(job)` on a later turn, while the job lives: a job dropped meanwhile (answered otherwise, or
    // at quit) goes no further.
    template <typename Job, typename Next> void continueLater(const std::shared_ptr<Job> &job, Next next) {
        queue([next = std::move(next), weak = std::weak_ptr(job)] {
            if (const auto job = weak.lock())
                next(job);
        });
    }
    // Whether queued work is running: a job that starts outside it (in a host's call) waits for it, since
    // the call may take the rest of its turn.
    bool isRunning() const { return m_turn.isValid(); }
    // Runs `run(from, to)` over [from, end) kRowsPerRun rows at a time, for what is left of the turn's time
    // and at most kRowsPerSlice rows; where it stopped, or nothing once a run returned false.
    template <typename Run>
    std::optional<std::size_t> forATurn(std::size_t from, std::size_t end, Run run) const {
        QElapsedTimer alone;
        const QElapsedTimer &turn = m_turn.isValid() ? m_turn : (alone.start(), alone);
        std::size_t at = from;
        while (at < end) {
            const std::size_t to = std::min(end, at + kRowsPerRun);
            if (!run(at, to))
                return std::nullopt;
            at = to;
            if (at - from >= kRowsPerSlice || turn.nsecsElapsed() >= m_turnLength.count())
                break;
        }
        return at;
    }

private:
    void runQueued();

    std::vector<std::function<void()>> m_queued;
    bool m_isQueued = false;
    // Running while queued work runs: since the turn's first job started; and how long the jobs may take.
    QElapsedTimer m_turn;
    std::chrono::nanoseconds m_turnLength = kLongestTurn;
};

} // namespace kestrova::platform::desktop
