#include "DesktopThumbnailer.h"

#include "foundation/files/FileSystemCalls_p.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// A decoded thumbnail may take this many megabytes at most.
constexpr int kDecodeAllocationLimitMegabytes = 64;

// The value of a key as the desktop entry format escapes it: \s, \n, \t, \r and \\.
QString unescapedValue(const QString &value) {
    QString result;
    for (qsizetype index = 0; index < value.size(); ++index) {
        const QChar character = value.at(index);
        if (character != QLatin1Char('\\') || index + 1 == value.size()) {
            result += character;
            continue;
        }
        const QChar next = value.at(++index);
        if (next == QLatin1Char('s'))
            result += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

// The words of an Exec line: separated by blanks, a word in double quotes may hold blanks, and inside
// quotes a backslash takes the next character literally. Nothing for an unterminated quote.
std::optional<QStringList> execWords(const QString &line) {
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype index = 0; index < line.size(); ++index) {
        const QChar character = line.at(index);
        if (quoted) {
            if (character == QLatin1Char('"'))
                quoted = false;
            else if (character == QLatin1Char('\\') && index + 1 < line.size())
                word += line.at(++index);
            else
                word += character;
        } else if (character == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (character == QLatin1Char(' ') || character == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += character;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

// The installed program a command names: a path that is executable, or a name found on the PATH.
QByteArray installedProgram(const QString &command) {
    if (command.isEmpty())
        return {};
    const QString found =
        command.contains(QLatin1Char('/')) ? command : QStandardPaths::findExecutable(command);
    if (found.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(found);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(path.constData(), X_OK) != 0)
        return {};
    return path;
}

// The process groups of the thumbnailers running now. When the application ends while one runs, its group
// is killed rather than left behind.
struct RunningGroups {
    std::mutex mutex;
    std::set<pid_t> groups;
};

RunningGroups &runningGroups() {
    // Never destroyed: the exit handler below reads it while the process ends.
    static auto *shared = new RunningGroups;
    return *shared;
}

void killRunningGroups() {
    const std::lock_guard lock(runningGroups().mutex);
    for (const pid_t group : runningGroups().groups)
        ::kill(-group, SIGKILL);
}

} // namespace

pid_t startBounded(const std::vector<QByteArray> &command, const ThumbnailerLimits &limits, int input,
                   int output) {
    if (command.empty() || command.front().isEmpty())
        return -1;
    // Everything the child needs is made before the fork: between the fork and the exec it may only make
    // system calls, another thread of ours may have held the allocator's lock at the fork.
    std::vector<char *> arguments;
    for (const QByteArray &argument : command)
        arguments.push_back(const_cast<char *>(argument.constData()));
    arguments.push_back(nullptr);
    struct rlimit processorBound {};
    ::getrlimit(RLIMIT_CPU, &processorBound);
    const auto seconds = rlim_t((limits.timeLimit.count() + 999) / 1000);
    processorBound.rlim_cur = std::min(std::max<rlim_t>(seconds, 1), processorBound.rlim_max);
    const struct rlimit memoryBound { rlim_t(limits.memoryLimit), rlim_t(limits.memoryLimit) };
    const struct rlimit outputBound { rlim_t(limits.outputSizeLimit), rlim_t(limits.outputSizeLimit) };
    const struct rlimit noCore {};
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::setpgid(0, 0);
        // Killed when we end, however we end (a crash, kill -9); a parent gone before this call leaves the
        // child with another one, and it ends at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // Bounded before the program runs its first instruction. The processor-time limit is a soft one: its
        // signal ends the program, and a player, which works for as long as it is watched, moves it on
        // from frame to frame.
        if (limits.memoryLimit > 0)
            ::setrlimit(RLIMIT_AS, &memoryBound);
        ::setrlimit(RLIMIT_FSIZE, &outputBound);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_CPU, &processorBound);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int number = 1; number < NSIG; ++number)
            ::sigaction(number, &byDefault, nullptr);
        sigset_t noSignals;
        sigemptyset(&noSignals);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        const auto attach = [](int fd, int standard, int openFlags) {
            if (fd < 0)
                fd = ::open("/dev/null", openFlags);
            if (fd == standard)
                ::fcntl(fd, F_SETFD, 0);
            else if (fd < 0 || ::dup2(fd, standard) < 0)
                ::_exit(127);
        };
        attach(input, STDIN_FILENO, O_RDONLY);
        attach(output, STDOUT_FILENO, O_WRONLY);
        attach(-1, STDERR_FILENO, O_WRONLY);
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        ::execve(arguments.front(), arguments.data(), environ);
        ::_exit(127);
    }
    // Set here as well, so that the group exists before we may kill it.
    ::setpgid(child, child);
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(killRunningGroups); });
    const std::lock_guard lock(runningGroups().mutex);
    runningGroups().groups.insert(child);
    return child;
}

std::optional<std::chrono::milliseconds> processorTime(pid_t process) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The name, in parentheses, may hold anything: the fields are counted from its end. After it come the
    // state, then ten fields, then the user and system times of the process and of its reaped children.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 15)
        return std::nullopt;
    qint64 ticks = 0;
    for (int index = 11; index <= 14; ++index)
        ticks += fields.at(index).toLongLong();
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 / std::max(ticksPerSecond, 1L));
}

int endBounded(pid_t child) {
    {
        const std::lock_guard lock(runningGroups().mutex);
        ::kill(-child, SIGKILL);
        runningGroups().groups.erase(child);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

namespace {

// Runs `command` in a process group of its own with `input` (no input when negative) and discarded output,
// bounded by `limits`.
// True when it ended by itself with status 0 within the time; otherwise it and every process of its group
// are killed. The group is also killed after a normal end, so that nothing it left behind keeps running.
// How a bounded run ended: drew (ended well), failed (ended badly, or used its processor time), or was
// stopped by the wall clock while within its processor time: waiting on a busy machine or a slow disk,
// which says nothing about the file.
enum class BoundedEnd { drew, failed, outOfTime };

BoundedEnd runBounded(const std::vector<QByteArray> &command, const ThumbnailerLimits &limits, int input) {
    const pid_t child = startBounded(command, limits, input, -1);
    if (child < 0)
        return BoundedEnd::failed;
    // Waits for the end without reaping, so that the group can still be killed by the leader's number. The
    // program is judged by the processor time it used, looked at between waits.
    // Where the system does not say (no /proc), the wall clock judges.
    const auto started = Clock::now();
    const auto deadline = started + limits.timeLimit * limits.wallClockBackstop;
    constexpr auto kLookEvery = std::chrono::milliseconds(25);
    bool ended = false;
    bool isOutOfTime = false;
    const int handle = int(::syscall(SYS_pidfd_open, child, 0));
    const auto hasEnded = [child] {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    };
    while (!ended) {
        // A program that ended while this thread waited for its turn past the deadline is judged by its end.
        if (hasEnded()) {
            ended = true;
            break;
        }
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const auto used = processorTime(child);
        if (used && *used < limits.timeLimit && left.count() <= 0)
            isOutOfTime = true;
        if (left.count() <= 0 || (used ? *used >= limits.timeLimit : now >= started + limits.timeLimit))
            break;
        const int wait = int(std::min(left, kLookEvery).count());
        if (handle >= 0) {
            struct pollfd watched {
                handle, POLLIN, 0
            };
            ended = ::poll(&watched, 1, wait) > 0;
        } else {
            ::usleep(useconds_t(wait) * 1000);
        }
    }
    if (handle >= 0)
        ::close(handle);
    const int status = endBounded(child);
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return BoundedEnd::drew;
    return isOutOfTime ? BoundedEnd::outOfTime : BoundedEnd::failed;
}

// The picture at `path` when it is a regular file of at most `sizeLimit` bytes holding a picture,
// decoded at most `side` pixels on its longest side.
std::optional<QImage> readOutput(const QString &path, qint64 sizeLimit, int side) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0 || status.st_size > sizeLimit)
        return std::nullopt;
    QImageReader reader(path);
    reader.setAllocationLimit(kDecodeAllocationLimitMegabytes);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<DesktopThumbnailer> DesktopThumbnailer::fromEntry(const QString &name, const QByteArray &text) {
    bool inEntry = false;
    QString exec, tryExec;
    QStringList mimeTypes;
    for (const QString &rawLine : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Thumbnailer Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapedValue(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("MimeType"))
            mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    const auto words = execWords(exec);
    if (!words || words->isEmpty() || mimeTypes.isEmpty())
        return std::nullopt;
    if (!tryExec.isEmpty() && installedProgram(tryExec).isEmpty())
        return std::nullopt;
    DesktopThumbnailer thumbnailer;
    thumbnailer.m_name = name;
    thumbnailer.m_program = installedProgram(words->front());
    if (thumbnailer.m_program.isEmpty())
        return std::nullopt;
    thumbnailer.m_arguments = words->mid(1);
    for (const QString &type : std::as_const(mimeTypes))
        thumbnailer.m_mimeTypes << type.trimmed();
    return thumbnailer;
}

std::vector<DesktopThumbnailer> DesktopThumbnailer::installed() {
    std::vector<DesktopThumbnailer> thumbnailers;
    QSet<QString> seen;
    for (const QString &dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir folder(dataFolder + QStringLiteral("/thumbnailers"));
        const QStringList names =
            folder.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &fileName : names) {
            if (seen.contains(fileName))
                continue;
            seen.insert(fileName);
            QFile file(folder.filePath(fileName));
            // Entries are a few hundred bytes; a larger file is no entry.
            if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
                continue;
            if (auto thumbnailer = fromEntry(fileName.chopped(12), file.readAll()))
                thumbnailers.push_back(std::move(*thumbnailer));
        }
    }
    return thumbnailers;
}

std::optional<DesktopThumbnailer> DesktopThumbnailer::forContentType(const QString &contentType) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(contentType);
    QStringList names{contentType};
    if (type.isValid())
        names << type.name() << type.aliases();
    for (auto &thumbnailer : installed()) {
        for (const QString &name : std::as_const(names)) {
            if (thumbnailer.m_mimeTypes.contains(name, Qt::CaseInsensitive))
                return std::move(thumbnailer);
        }
    }
    return std::nullopt;
}

std::vector<QByteArray> DesktopThumbnailer::commandLine(const QByteArray &path, const QUrl &url,
                                                        const QByteArray &output, int side) const {
    std::vector<QByteArray> command{m_program};
    for (const QString &word : m_arguments) {
        // A word that is only an unknown field code stands for nothing.
        if (word.size() == 2 && word.startsWith(QLatin1Char('%')) &&
            !QStringLiteral("iuos%").contains(word.at(1)))
            continue;
        QByteArray argument;
        QString literal;
        for (qsizetype index = 0; index < word.size(); ++index) {
            if (word.at(index) != QLatin1Char('%') || index + 1 == word.size()) {
                literal += word.at(index);
                continue;
            }
            argument += literal.toUtf8();
            literal.clear();
            switch (word.at(++index).unicode()) {
            case 'i':
                argument += path;
                break;
            case 'u':
                argument += url.toEncoded();
                break;
            case 'o':
                argument += output;
                break;
            case 's':
                argument += QByteArray::number(side);
                break;
            case '%':
                argument += '%';
                break;
            default:
                break;
            }
        }
        command.push_back(argument + literal.toUtf8());
    }
    return command;
}

std::optional<QImage>
drawnPicture(const std::function<std::vector<QByteArray>(const QByteArray &output)> &command, int side,
             const ThumbnailerLimits &limits, int input, bool *wasOutOfTime) {
    if (wasOutOfTime)
        *wasOutOfTime = false;
    if (side <= 0)
        return std::nullopt;
    // The picture is written into a folder only we can reach, then read from there.
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kestrova-thumbnail-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    const QByteArray output = folder + "/thumbnail.png";
    std::optional<QImage> picture;
    const BoundedEnd end = runBounded(command(output), limits, input);
    if (end == BoundedEnd::drew)
        picture = readOutput(QFile::decodeName(output), limits.outputSizeLimit, side);
    if (wasOutOfTime)
        *wasOutOfTime = end == BoundedEnd::outOfTime;
    QDir(QFile::decodeName(folder)).removeRecursively();
    return picture;
}

namespace {

// A copy of a file may take at most this much room, and leaves at least this much free where it is made.
constexpr qint64 kLargestCopy = 256LL * 1024 * 1024;
constexpr qint64 kSpaceLeftAfterCopy = 64LL * 1024 * 1024;
// Under "relatime" a read moves an access time a day old; a thumbnailer that takes its time may read
// after the day has passed, so an hour is kept in hand.
constexpr time_t kAccessTimeKept = 23 * 60 * 60;

bool isNotAfter(const struct timespec &time, const struct timespec &other) {
    return time.tv_sec < other.tv_sec || (time.tv_sec == other.tv_sec && time.tv_nsec <= other.tv_nsec);
}

// Whether an ordinary read of the open file would move its access time: never where the file system is
// mounted "noatime"; under "relatime" when the access time is not after the modification and change times,
// or is a day old; always under "strictatime".
bool readingMovesAccessTime(int fd, const struct stat &status) {
    struct statvfs mount {};
    if (::fstatvfs(fd, &mount) != 0)
        return true;
    if (mount.f_flag & ST_NOATIME)
        return false;
    if (!(mount.f_flag & ST_RELATIME))
        return true;
    return isNotAfter(status.st_atim, status.st_mtim) || isNotAfter(status.st_atim, status.st_ctim) ||
           ::time(nullptr) - status.st_atim.tv_sec >= kAccessTimeKept;
}

// A copy of the `size` bytes of `source` that no other process can see and that is gone with its last
// descriptor, however we end: a file without a name in the temporary folder. -1 when it cannot be made
// (too large, no room, or the file fails to read).
int privateCopy(int source, qint64 size) {
    if (size > kLargestCopy)
        return -1;
    const int copy =
        ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0)
        return -1;
    struct statvfs room {};
    bool copied = ::fstatvfs(copy, &room) == 0 &&
                  qint64(room.f_bavail) * qint64(room.f_frsize) >= size + kSpaceLeftAfterCopy;
    off_t offset = 0;
    while (copied && offset < size) {
        const ssize_t sent = ::sendfile(copy, source, &offset, std::size_t(size - offset));
        copied = sent > 0 || (sent < 0 && errno == EINTR);
    }
    if (!copied) {
        ::close(copy);
        return -1;
    }
    return copy;
}

} // namespace

std::optional<QImage> DesktopThumbnailer::run(const QByteArray &path, const QUrl &url, int side,
                                              const ThumbnailerLimits &limits, bool *wasHeldBack) const {
    if (wasHeldBack)
        *wasHeldBack = false;
    if (side <= 0)
        return std::nullopt;
    // The thumbnailer reads the file the ordinary way, which would move its access time (and giving that
    // back afterwards would move its change time), so browsing would make the file look opened and reorder
    // menus sorted by either date. Where its read moves nothing it is given the file itself; otherwise a
    // private copy that we read without touching the file, when the system lets us (our own files, or a
    // process that may act as any owner) and the file is small enough to copy.
    const int fd = openWithoutTouching(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    int copy = -1;
    if (readingMovesAccessTime(fd, status)) {
        if (::fcntl(fd, F_GETFL) & O_NOATIME)
            copy = privateCopy(fd, status.st_size);
        if (copy < 0) {
            // Not the file's fault: it may be drawn once the system spares its dates.
            ::close(fd);
            if (wasHeldBack)
                *wasHeldBack = true;
            return std::nullopt;
        }
    }
    ::close(fd);
    // The copy is the thumbnailer's standard input, which it opens again by that name.
    const QByteArray copyPath = "/proc/self/fd/0";
    const QByteArray &givenPath = copy < 0 ? path : copyPath;
    const QUrl givenUrl = copy < 0 ? url : QUrl::fromLocalFile(QFile::decodeName(copyPath));
    std::optional<QImage> picture =
        drawnPicture([&](const QByteArray &output) { return commandLine(givenPath, givenUrl, output, side); },
                     side, limits, copy, wasHeldBack);
    if (copy >= 0)
        ::close(copy);
    return picture;
}

} // namespace kestrova
