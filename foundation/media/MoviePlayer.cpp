#include "MoviePlayer.h"

#include "foundation/errors/Error.h"
#include "foundation/media/HelperProgram.h"
#include "foundation/media/MediaAsset.h"
#include "foundation/media/MediaLibraries.h"

#include <QMimeDatabase>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova {

namespace {

using Clock = std::chrono::steady_clock;

// What the player writes: the header once, then messages. The header is the tag and the frames' width and
// height; a frame message is its tag and the frame's pixels, 32-bit RGB row after row.
constexpr char kHeaderTag[4] = {'K', 'V', 'M', 'V'};
constexpr int kHeaderSize = 4 + 2 * int(sizeof(qint32));
constexpr char kFrameTag = 'F';
constexpr char kEndTag = 'E';
constexpr char kPlayCommand = 'p';
constexpr char kPauseCommand = 's';
// A frame is never bigger than this many pixels a side, whatever the caller asks.
constexpr int kLargestFrameSide = 2048;
// A movie that holds a frame for longer than this (a still between scenes) goes on after this time instead:
// the player's silence would otherwise read as a hang.
constexpr auto kLongestFrameWait = std::chrono::milliseconds(500);

// The sound is written this far ahead of the frame about to be shown, so that the server never runs dry
// between two frames; a pause drops at most this much of it, which is written again on playing.
constexpr double kSoundLead = 0.25;
// Sound decoded this far ahead of what was played (a damaged movie) is left out rather than held.
constexpr int kLongestHeldSound = 10;

// A movie's sound, played through the desktop's sound server as far as its pictures went. It connects on
// the first play, so that nothing is heard before; where there is no server, nothing is heard and nothing
// said, and the pictures play on.
class SoundOutput {
public:
    explicit SoundOutput(SoundFormat format)
        : m_format(format) {}
    ~SoundOutput() {
        if (m_server)
            media::soundLibraries()->pa_simple_free(m_server);
    }
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    void hold(const MovieSound &sound) {
        if (m_isMissing || sound.samples.isEmpty())
            return;
        if (m_held.isEmpty())
            m_heldSeconds = sound.seconds;
        if (m_held.size() + sound.samples.size() <= qsizetype(kLongestHeldSound) * m_format.bytesPerSecond())
            m_held += sound.samples;
    }

    // Plays what is held up to `seconds` of the movie.
    void playUntil(double seconds) {
        if (!connect())
            return;
        const qsizetype until = byteAt(seconds);
        if (until > m_written) {
            int error = 0;
            if (media::soundLibraries()->pa_simple_write(m_server, m_held.constData() + m_written,
                                                         std::size_t(until - m_written), &error) < 0) {
                // The server went away: the pictures go on without it.
                disconnect();
                return;
            }
            m_written = until;
        }
        // What lies a second behind has been heard.
        forget(std::min(byteAt(seconds - 1.0), m_written));
    }

    // Silent at once: what the server holds unheard is dropped, and played again from `seconds` on.
    void pause(double seconds) {
        if (!m_server)
            return;
        media::soundLibraries()->pa_simple_flush(m_server, nullptr);
        forget(std::min(byteAt(seconds), m_written));
        m_written = 0;
    }

    void clear() {
        m_held.clear();
        m_written = 0;
    }

private:
    bool connect() {
        if (m_server || m_isMissing)
            return !m_isMissing;
        const int frameBytes = m_format.channels * 2;
        const auto bytes = [&](double seconds) {
            return uint32_t(std::lround(seconds * m_format.sampleRate)) * uint32_t(frameBytes);
        };
        const pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(m_format.sampleRate), uint8_t(m_format.channels)};
        // Played as soon as the first frame's worth is there, with room for twice the lead.
        const pa_buffer_attr buffer{.maxlength = uint32_t(-1),
                                    .tlength = bytes(2 * kSoundLead),
                                    .prebuf = bytes(0.04),
                                    .minreq = uint32_t(-1),
                                    .fragsize = uint32_t(-1)};
        // The player may write no big file, and the shared memory the sound library sets up for the server
        // counts as one: refused (rather than killed for it), the library goes on without.
        ::signal(SIGXFSZ, SIG_IGN);
        int error = 0;
        m_server = media::soundLibraries()->pa_simple_new(nullptr, "Kestrova", PA_STREAM_PLAYBACK, nullptr,
                                                          "Movie preview", &spec, nullptr, &buffer, &error);
        if (!m_server)
            disconnect();
        return m_server != nullptr;
    }

    void disconnect() {
        if (m_server)
            media::soundLibraries()->pa_simple_free(m_server);
        m_server = nullptr;
        m_isMissing = true;
        clear();
    }

    // Where in what is held the sound at `seconds` starts, on a sample's edge.
    qsizetype byteAt(double seconds) const {
        const qsizetype frameBytes = m_format.channels * 2;
        const double frames = std::floor((seconds - m_heldSeconds) * m_format.sampleRate);
        if (!(frames > 0))
            return 0;
        return std::min(m_held.size() / frameBytes, qsizetype(std::min(frames, 1e12))) * frameBytes;
    }

    void forget(qsizetype bytes) {
        if (bytes <= 0)
            return;
        m_held.remove(0, bytes);
        m_heldSeconds += double(bytes) / m_format.bytesPerSecond();
        m_written -= bytes;
    }

    SoundFormat m_format;
    pa_simple *m_server = nullptr;
    bool m_isMissing = false;
    QByteArray m_held;
    double m_heldSeconds = 0;
    qsizetype m_written = 0;
};

HelperProgram &playerProgram() {
    static HelperProgram shared;
    return shared;
}

bool writeAll(int fd, const char *bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

bool writeFrame(const QImage &picture) {
    return writeAll(STDOUT_FILENO, &kFrameTag, 1) &&
           writeAll(STDOUT_FILENO, reinterpret_cast<const char *>(picture.constBits()),
                    std::size_t(picture.sizeInBytes()));
}

// The player was started with the processor time of one frame; it works for as long as the movie is
// watched, so each frame gets that time anew, and a frame that takes more ends the player by itself.
void allowOneFrame() {
    struct rusage usage {};
    struct rlimit bound {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &bound) != 0)
        return;
    const qint64 frameSeconds = (helperLimits(kMoviePreviewLimits).timeLimit.count() + 999) / 1000;
    const qint64 used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1;
    bound.rlim_cur = std::min(rlim_t(used + frameSeconds), bound.rlim_max);
    ::setrlimit(RLIMIT_CPU, &bound);
}

} // namespace

bool isPlayableMovieType(const QString &contentType) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(contentType);
    return type.isValid() && type.inherits(QStringLiteral("video/mp2t"));
}

MoviePlayer::MoviePlayer(QObject *parent)
    : QObject(parent) {
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &MoviePlayer::checkProgress);
}

MoviePlayer::~MoviePlayer() {
    stop();
}

void MoviePlayer::setProgram(const QByteArray &program) {
    playerProgram().set(program);
}

bool MoviePlayer::start(const QByteArray &path, QSize fitting) {
    stop();
    fitting = fitting.boundedTo(QSize(kLargestFrameSide, kLargestFrameSide));
    // The file is not looked at here, on the main thread, where a stalled mount would hang the menus: the
    // player checks it and says no.
    if (fitting.isEmpty() || path.isEmpty())
        return false;
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const ThumbnailerLimits limits = helperLimits(kMoviePreviewLimits);
    m_process = startBounded({playerProgram().get(), kPlayMovieOption, path,
                              QByteArray::number(fitting.width()), QByteArray::number(fitting.height())},
                             limits, ends[1], ends[1]);
    ::close(ends[1]);
    if (m_process <= 0) {
        ::close(ends[0]);
        m_process = -1;
        return false;
    }
    m_channel = ends[0];
    ::fcntl(m_channel, F_SETFL, ::fcntl(m_channel, F_GETFL) | O_NONBLOCK);
    m_fitting = fitting;
    m_notifier = new QSocketNotifier(m_channel, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MoviePlayer::readFrames);
    watch();
    return true;
}

void MoviePlayer::play() {
    if (!isRunning() || m_isPlaying)
        return;
    m_isPlaying = true;
    send(kPlayCommand);
    if (!m_watchdog.isActive())
        watch();
}

void MoviePlayer::pause() {
    if (!isRunning() || !m_isPlaying)
        return;
    m_isPlaying = false;
    send(kPauseCommand);
    // Paused at a frame already shown: silence is expected now. Before the first frame it is not.
    if (!m_frameSize.isEmpty())
        m_watchdog.stop();
}

void MoviePlayer::stop() {
    m_watchdog.stop();
    m_isPlaying = false;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_channel >= 0)
        ::close(m_channel);
    m_channel = -1;
    // Killed now; reaped on a thread of its own, since a player stuck on a stalled mount ends only when the
    // mount answers.
    if (m_process > 0) {
        ::kill(-m_process, SIGKILL);
        std::thread([process = m_process] { endBounded(process); }).detach();
    }
    m_process = -1;
    m_received.clear();
    m_frameSize = {};
}

void MoviePlayer::watch() {
    m_watchedSince = Clock::now();
    m_processorTimeWatched = processorTime(m_process).value_or(std::chrono::milliseconds(0));
    m_watchdog.start(helperLimits(kMoviePreviewLimits).timeLimit);
}

void MoviePlayer::checkProgress() {
    // The player is judged by the processor time it used for the frame, not by the machine's load; the
    // wall clock only ends one that waits far too long.
    const ThumbnailerLimits limits = helperLimits(kMoviePreviewLimits);
    const auto limit = limits.timeLimit;
    const std::optional<std::chrono::milliseconds> used = processorTime(m_process);
    const auto waited = Clock::now() - m_watchedSince;
    if (!used || *used - m_processorTimeWatched >= limit || waited >= limit * limits.wallClockBackstop) {
        fail();
        return;
    }
    m_watchdog.start(std::max(limit - (*used - m_processorTimeWatched), std::chrono::milliseconds(50)));
}

void MoviePlayer::send(char command) {
    // A player that is gone is told by its closed channel when frames are read.
    ::send(m_channel, &command, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void MoviePlayer::fail() {
    stop();
    Q_EMIT failed();
}

void MoviePlayer::readFrames() {
    // Read no further than the message under way, so that a player that writes without end is held to one
    // frame's worth in memory at a time.
    for (;;) {
        const qsizetype message = m_frameSize.isEmpty()
                                      ? kHeaderSize
                                      : 1 + qsizetype(m_frameSize.width()) * m_frameSize.height() * 4;
        const qsizetype had = m_received.size();
        const qsizetype room = std::max<qsizetype>(message - had, 1);
        m_received.resize(had + room);
        const ssize_t count = ::read(m_channel, m_received.data() + had, std::size_t(room));
        m_received.resize(had + std::max<qsizetype>(count, 0));
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count <= 0) {
            // The player ended, or its channel broke: it has no more to give.
            fail();
            return;
        }
        if (!takeMessages())
            return;
    }
}

// Takes what was received whole; false once the player was stopped on the way.
bool MoviePlayer::takeMessages() {
    if (m_frameSize.isEmpty()) {
        if (m_received.size() < kHeaderSize)
            return true;
        qint32 width = 0, height = 0;
        std::memcpy(&width, m_received.constData() + 4, sizeof width);
        std::memcpy(&height, m_received.constData() + 4 + sizeof width, sizeof height);
        if (std::memcmp(m_received.constData(), kHeaderTag, 4) != 0 || width <= 0 || height <= 0 ||
            width > m_fitting.width() || height > m_fitting.height()) {
            fail();
            return false;
        }
        m_frameSize = QSize(width, height);
        m_received.remove(0, kHeaderSize);
    }
    while (!m_received.isEmpty()) {
        if (m_received.front() == kEndTag) {
            m_received.remove(0, 1);
            m_isPlaying = false;
            m_watchdog.stop();
            Q_EMIT ended();
            if (!isRunning())
                return false;
            continue;
        }
        if (m_received.front() != kFrameTag) {
            fail();
            return false;
        }
        const qsizetype frameBytes = qsizetype(m_frameSize.width()) * m_frameSize.height() * 4;
        if (m_received.size() < 1 + frameBytes)
            return true;
        QImage frame(m_frameSize, QImage::Format_RGB32);
        std::memcpy(frame.bits(), m_received.constData() + 1, std::size_t(frameBytes));
        m_received.remove(0, 1 + frameBytes);
        if (m_isPlaying)
            watch();
        else
            m_watchdog.stop();
        Q_EMIT frameShown(frame);
        if (!isRunning())
            return false;
    }
    return true;
}

int playMovieHere(int argc, char **argv) {
    if (argc != 5 || QByteArray(argv[1]) != kPlayMovieOption)
        return 2;
    const QByteArray path = argv[2];
    bool isWidth = false, isHeight = false;
    const QSize fitting(QByteArray(argv[3]).toInt(&isWidth), QByteArray(argv[4]).toInt(&isHeight));
    if (!isWidth || !isHeight || fitting.isEmpty() || fitting.width() > kLargestFrameSide ||
        fitting.height() > kLargestFrameSide || !isFilledRegularFile(path))
        return 2;
    try {
        const auto movie = MediaAsset::openStream(path, "mpegts");
        const auto track = movie->firstVideoTrack();
        if (!track)
            return 1;
        std::optional<SoundOutput> sound;
        if (const std::optional<SoundFormat> format = movie->decodeSound())
            sound.emplace(*format);
        const auto nextFrame = [&] {
            allowOneFrame();
            std::optional<MovieFrame> frame = movie->nextFrame(*track, fitting);
            if (sound)
                sound->hold(movie->takeSound());
            return frame;
        };
        const std::optional<MovieFrame> shown = nextFrame();
        if (!shown)
            return 1;
        const QSize size = shown->picture.size();
        char header[kHeaderSize];
        const qint32 width = size.width(), height = size.height();
        std::memcpy(header, kHeaderTag, 4);
        std::memcpy(header + 4, &width, sizeof width);
        std::memcpy(header + 4 + sizeof width, &height, sizeof height);
        const auto write = [&](const MovieFrame &frame) {
            // Every frame of a movie has the size of its first; one that differs is damage.
            return frame.picture.size() == size &&
                   writeFrame(frame.picture.convertToFormat(QImage::Format_RGB32));
        };
        if (!writeAll(STDOUT_FILENO, header, sizeof header) || !write(*shown))
            return 1;

        std::optional<MovieFrame> next = nextFrame();
        double shownSeconds = shown->seconds;
        bool isPlaying = false;
        Clock::time_point due;
        for (;;) {
            int wait = -1;
            if (isPlaying)
                wait = int(std::max<qint64>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
            struct pollfd commands {
                STDIN_FILENO, POLLIN, 0
            };
            const int ready = ::poll(&commands, 1, wait);
            if (ready < 0 && errno != EINTR)
                return 1;
            if (ready > 0) {
                char received[64];
                const ssize_t count = ::read(STDIN_FILENO, received, sizeof received);
                if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
                    return 0;
                for (ssize_t index = 0; index < count; ++index) {
                    if (received[index] == kPauseCommand) {
                        if (isPlaying && sound)
                            sound->pause(shownSeconds);
                        isPlaying = false;
                    } else if (received[index] == kPlayCommand && !isPlaying) {
                        if (!next) {
                            // Played to its end: from the start again.
                            movie->rewind(*track);
                            if (sound)
                                sound->clear();
                            next = nextFrame();
                        }
                        isPlaying = true;
                        due = Clock::now();
                    }
                }
                if (isPlaying && !next) {
                    isPlaying = false;
                    if (!writeAll(STDOUT_FILENO, &kEndTag, 1))
                        return 1;
                }
                continue;
            }
            if (!isPlaying || !next || Clock::now() < due)
                continue;
            if (!write(*next))
                return 1;
            const double was = shownSeconds = next->seconds;
            next = nextFrame();
            if (sound)
                sound->playUntil(next ? next->seconds + kSoundLead : std::numeric_limits<double>::infinity());
            if (!next) {
                isPlaying = false;
                if (!writeAll(STDOUT_FILENO, &kEndTag, 1))
                    return 1;
                continue;
            }
            const auto gap = std::chrono::duration<double>(std::max(0.0, next->seconds - was));
            due += std::min(std::chrono::duration_cast<std::chrono::milliseconds>(gap), kLongestFrameWait);
        }
    } catch (const Error &) {
        return 1;
    }
}

} // namespace kestrova
