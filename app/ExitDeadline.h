#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kestrova {

// Bounds how long the process may take to end once it was asked to quit. Whatever a window, an alert or a
// library does as it is torn down, a quit must end the process: a copy that hangs on its way out keeps the
// application's name on the bus, and every later start would find it "already running". Past the limit
// the process ends at once (the settings were written when the quit began), with a line on standard error
// and the crash marker left behind, since the end was not clean. Destroying the deadline (the process is
// about to return from main) disarms it.
class ExitDeadline {
public:
    static constexpr std::chrono::seconds kDefaultLimit{10};
    // The status of a process ended by the deadline: EX_SOFTWARE, an internal fault.
    static constexpr int kExitStatus = 70;

    ExitDeadline() = default;
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline &) = delete;
    ExitDeadline &operator=(const ExitDeadline &) = delete;

    // Starts counting; a second call keeps the first count.
    void start(std::chrono::milliseconds limit = kDefaultLimit);

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_isEnded = false;
    std::thread m_thread;
};

} // namespace kestrova
