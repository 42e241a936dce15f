#include "ExitDeadline.h"

#include <cstring>

#include <unistd.h>

namespace kestrova {

ExitDeadline::~ExitDeadline() {
    {
        const std::lock_guard lock(m_mutex);
        m_isEnded = true;
    }
    m_ended.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ExitDeadline::start(std::chrono::milliseconds limit) {
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, limit] {
        std::unique_lock lock(m_mutex);
        if (m_ended.wait_for(lock, limit, [this] { return m_isEnded; }))
            return;
        // Only what is safe while the main thread may hold any lock: a plain write and _exit.
        static constexpr char kMessage[] =
            "Kestrova: ending took too long (a window or service did not let go); the process ends now\n";
        const ssize_t written = ::write(STDERR_FILENO, kMessage, std::strlen(kMessage));
        static_cast<void>(written);
        ::_exit(kExitStatus);
    });
}

} // namespace kestrova
