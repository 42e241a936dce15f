#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrova {

// One running instance per user and session: the instance that owns the application's name on the session
// bus runs; a second start finds the name taken and leaves. A relaunched instance is started while the old
// one still runs, so it queues for the name and waits until the old one has ended and given it up.
class SingleInstance {
public:
    enum class Outcome {
        // This instance owns the name (or there is no session bus to ask).
        primary,
        // Another instance owns the name.
        anotherIsRunning,
        // Relaunched, but the old instance did not give the name up in time.
        previousDidNotEnd,
    };

    static constexpr std::chrono::seconds kRelaunchWaitLimit{10};

    // Claims `name` on `bus`. With `isRelaunch` it waits, up to `waitLimit`, for the owner to go.
    static Outcome claim(QDBusConnection bus, const QString &name, bool isRelaunch,
                         std::chrono::milliseconds waitLimit = kRelaunchWaitLimit);

    // Marks the environment that a new instance started from here inherits as a relaunch.
    static void markRelaunch();
    // Whether this process was started by a relaunch; clears the mark so that nothing this process starts
    // inherits it.
    static bool takeRelaunchMark();

    // How long a running instance has to answer a second start: a healthy one answers within a turn of its
    // event loop, a loaded one within a few.
    static constexpr std::chrono::seconds kAnswerLimit{5};
    struct Answer {
        bool isAnswered = false;
        // Not answered because the running instance is on its way out: it has let go of its object on the
        // bus, or it left the bus while asked. The bus hands its name over once it has ended.
        bool isEnding = false;
        // The one line to tell the user.
        QString message;
    };
    // Asks the running instance to open its settings window.
    static Answer askRunningInstanceToShowSettings(QDBusConnection bus,
                                                   std::chrono::milliseconds limit = kAnswerLimit);

    // Ends the process that owns `name` on `bus` when it is a copy of this program run by this user: asked
    // to quit first, then killed when it has not ended within `limit`. Answers its process id once it has
    // ended, or nothing when it is not ours to end or would not end.
    static std::optional<qint64> endOwner(QDBusConnection bus, const QString &name,
                                          std::chrono::milliseconds limit = std::chrono::seconds(3));
};

} // namespace kestrova
