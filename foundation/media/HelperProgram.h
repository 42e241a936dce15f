#pragma once

#include "foundation/media/DesktopThumbnailer.h"
#include "platform/FreedMemory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <mutex>

#include <sys/stat.h>

namespace kestrova {

// The program started to do one piece of risky work apart from the application (drawing a document's page,
// playing a movie): the application itself, started with an option that says what to do. Tests, which are
// other programs, name a program of their own. Any thread.
class HelperProgram {
public:
    void set(const QByteArray &program) {
        const std::lock_guard lock(m_mutex);
        m_program = program;
    }

    QByteArray get() const {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_program.isEmpty())
                return m_program;
        }
        return QFile::encodeName(QCoreApplication::applicationFilePath());
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_program;
};

// The limits a helper program runs under, given those its work is held to.
inline ThumbnailerLimits helperLimits(ThumbnailerLimits limits) {
#if defined(KESTROVA_ADDRESS_SANITIZER)
    // The program is this one: built with AddressSanitizer it reserves terabytes of address space as it
    // starts, and runs a few times slower.
    limits.memoryLimit = 0;
    limits.timeLimit *= 4;
#endif
    return limits;
}

// Whether `path` is a regular file with something in it: helpers are given nothing else.
inline bool isFilledRegularFile(const QByteArray &path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size > 0;
}

} // namespace kestrova
