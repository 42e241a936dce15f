/*
 * Tests the movie player, which decodes a movie and reports through its frameShown, ended and
 * failed signals. SetUp writes a 20-frame movie into a temporary folder. Each test starts a player
 * on a file with a 128×128 box, records what the signals report into a Watched through watch(),
 * and spins the event loop with processEventsUntil until a condition holds or kPatience runs out.
 * The tests rely on this order of calls: start shows the first frame paused, then play, pause or
 * stop. The sound tests run a private PulseAudio server and record what reaches it.
 */
#include "foundation/media/MoviePlayer.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using kestrova::MoviePlayer;
using kestrova::testing::processEventsUntil;

namespace {

// Upper bound for every wait on the event loop, so that a condition that never comes true ends the
// wait instead of hanging the test.
constexpr auto kPatience = std::chrono::seconds(20);

// What a player showed and told.
struct Watched {
    // Every frame in the order frameShown delivered it; tests clear it to count from a later
    // point.
    std::vector<QImage> frames;
    bool hasEnded = false;
    bool hasFailed = false;
};

// The lambdas capture watched by reference, so it must outlive any signal the player still emits.
void watch(MoviePlayer &player, Watched &watched) {
    QObject::connect(&player, &MoviePlayer::frameShown,
                     [&](const QImage &frame) { watched.frames.push_back(frame); });
    QObject::connect(&player, &MoviePlayer::ended, [&] { watched.hasEnded = true; });
    QObject::connect(&player, &MoviePlayer::failed, [&] { watched.hasFailed = true; });
}

// Loose thresholds, because a decoded and rescaled red is not exactly 255, 0, 0: one channel must
// be above 180 and the other two under 80.
bool isReddish(const QColor &colour) {
    return colour.red() > 180 && colour.green() < 80 && colour.blue() < 80;
}

bool isBluish(const QColor &colour) {
    return colour.blue() > 180 && colour.red() < 80 && colour.green() < 80;
}

// The middle pixel by integer division: for a 128×72 frame that is (64, 36).
QColor centre(const QImage &picture) {
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// A sound server of the test's own, whose one output is a sink that goes nowhere; what reaches it is
// recorded from that sink's monitor.
class PrivateSoundServer {
public:
    // All three programs must be on PATH: pulseaudio runs the server, parec records and pactl
    // lists streams.
    static bool isInstalled() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
    }

    // Started, with PULSE_SERVER naming it for this process and the players it starts.
    bool start() {
        // The socket file inside the temporary folder; its appearing on disk shows that the server
        // is listening.
        const QString socket = m_folder.filePath(QStringLiteral("native"));
        // HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME all point at the temporary folder, so the
        // server keeps its runtime and configuration files there, apart from the user's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.path());
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        m_server.setProcessEnvironment(environment);
        // The server's errors go to this test's stderr; its stdout is not read.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Run as root, the server warns and goes on; --system=false keeps it to this socket.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--system=false"), QStringLiteral("--log-level=error"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=heard"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        // Waits until the socket appears or the server exits; the second QFile::exists check tells
        // which of the two ended the wait, so a server that died early answers false.
        if (!processEventsUntil(
                [&] { return QFile::exists(socket) || m_server.state() == QProcess::NotRunning; },
                kPatience) ||
            !QFile::exists(socket))
            return false;
        // Set only once the server listens, so players started from now on, which inherit this
        // process's environment, play to it.
        qputenv("PULSE_SERVER", environment.value(QStringLiteral("PULSE_SERVER")).toUtf8());
        m_recorder.setProcessEnvironment(environment);
        // Records the null sink's monitor as raw 16-bit little-endian mono at 8000 Hz, the layout
        // wasSomethingHeard decodes; the 20 ms latency makes samples arrive in small, frequent
        // chunks.
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--device=heard.monitor"), QStringLiteral("--raw"),
                          QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                          QStringLiteral("--rate=8000"), QStringLiteral("--latency-msec=20")});
        // Everything parec writes accumulates in m_heard until wasSomethingHeard clears it.
        QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput,
                         [this] { m_heard += m_recorder.readAllStandardOutput(); });
        // Waiting for the first bytes shows that the recorder is connected to the monitor before
        // any test sound is played.
        return m_recorder.waitForStarted() &&
               processEventsUntil([&] { return m_heard.size() > 0; }, kPatience);
    }

    // PULSE_SERVER is removed first, so nothing later in this process looks for a server that is
    // about to go; the recorder is killed before the server it records from.
    ~PrivateSoundServer() {
        qunsetenv("PULSE_SERVER");
        for (QProcess *process : {&m_recorder, &m_server}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Whether a sample louder than a whisper was recorded since the last call.
    bool wasSomethingHeard() {
        bool isLoud = false;
        // Each pair of bytes is one sample, low byte first. Bytes 0x10, 0x27 give 10000, which
        // counts as loud; the cast to qint16 makes 0xF0, 0xD8 read as −10000, which counts as
        // well. The threshold of 1000 is about 3% of full scale (32767).
        for (qsizetype at = 0; at + 1 < m_heard.size(); at += 2)
            isLoud = isLoud || std::abs(qint16(quint8(m_heard[at]) | quint8(m_heard[at + 1]) << 8)) > 1000;
        // Cleared on every call, so each answer covers only what arrived since the previous one.
        m_heard.clear();
        return isLoud;
    }

    // The playing streams the server has, one line each.
    QByteArray streams() const {
        // Uses the recorder's environment to reach the private server through its PULSE_SERVER.
        // The command prints one line per stream playing to any sink, so an empty answer means
        // that no player has an open stream.
        QProcess list;
        list.setProcessEnvironment(m_recorder.processEnvironment());
        list.start(QStringLiteral("pactl"),
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        list.waitForFinished();
        return list.readAllStandardOutput().trimmed();
    }

private:
    // Members are destroyed after the destructor body, so the folder and its socket go only after
    // both processes have been killed.
    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_recorder;
    QByteArray m_heard;
};

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One test points the player at another program, so SetUp sets the movie program again for
        // every test.
        MoviePlayer::setProgram(KESTROVA_MOVIE_PROGRAM);
        ASSERT_TRUE(m_folder.isValid());
        kestrova::testing::TestMovie movie;
        // 64×36 pixels and 20 frames: frames 0–9 are red all over and 10–19 blue, so a frame's
        // colour tells which half of the movie it came from.
        movie.size = QSize(64, 36);
        movie.frameCount = 20;
        movie.colorAt = [](int frame, int, int) { return frame < 10 ? QColor(Qt::red) : QColor(Qt::blue); };
        ASSERT_TRUE(kestrova::testing::writeTestMovie(m_folder.filePath(QStringLiteral("movie.ts")), movie));
    }
    // The folder path in the file system's encoding, the form MoviePlayer::start takes.
    QByteArray path(const QString &name) const { return QFile::encodeName(m_folder.filePath(name)); }
    QByteArray bytes(const QString &name) const {
        QFile file(m_folder.filePath(name));
        // An empty array when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes the bytes under the given name and answers the path, ready to hand to start.
    QByteArray write(const QString &name, const QByteArray &bytes) const {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // A 50-frame movie with a 440 Hz tone; the sound tests listen for the tone and the test
    // without a server counts the frames.
    QByteArray writeToneMovie() const {
        kestrova::testing::TestMovie movie;
        movie.frameCount = 50;
        movie.toneHertz = 440;
        EXPECT_TRUE(kestrova::testing::writeTestMovie(m_folder.filePath(QStringLiteral("tone.ts")), movie));
        return path(QStringLiteral("tone.ts"));
    }

    QTemporaryDir m_folder;
};

TEST_F(MoviePlayerTest, TheFirstFrameWaitsUntilPlayedAndPlayingGoesToTheEndAndFromTheStartAgain) {
    MoviePlayer player;
    Watched watched;
    watch(player, watched);
    // A 64×36 movie in a 128×128 box: doubling it gives 128×72, which fits. Scaling by 128/36
    // would make it about 228 wide, too wide for the box, so the width limits the size.
    ASSERT_TRUE(player.start(path(QStringLiteral("movie.ts")), QSize(128, 128)));
    ASSERT_TRUE(processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience));
    ASSERT_FALSE(watched.hasFailed);
    // Fitted into the box with the movie's proportions.
    EXPECT_EQ(watched.frames.front().size(), QSize(128, 72));
    EXPECT_TRUE(isReddish(centre(watched.frames.front())))
        << centre(watched.frames.front()).name().toStdString();
    // The first frame arrives before play is called: a started player shows its opening picture
    // and waits.
    EXPECT_FALSE(player.isPlaying());

    player.play();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(processEventsUntil([&] { return watched.hasEnded || watched.hasFailed; }, kPatience));
    EXPECT_FALSE(watched.hasFailed);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.isRunning()) << "a movie played to its end waits there";
    // 20 frames in all, the one shown before play included, so play goes on from the frame already
    // shown instead of showing it again.
    ASSERT_EQ(watched.frames.size(), 20U);
    EXPECT_TRUE(isBluish(centre(watched.frames.back())))
        << centre(watched.frames.back()).name().toStdString();

    // Played again: from its first frame.
    watched.frames.clear();
    // Called after the end, play starts over from the first frame, which is red.
    player.play();
    ASSERT_TRUE(processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience));
    EXPECT_TRUE(isReddish(centre(watched.frames.front())));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.isRunning());
    EXPECT_FALSE(watched.hasFailed) << "a player stopped by its owner tells nothing";
}

// A movie cut short shows the frames it holds and ends there.
TEST_F(MoviePlayerTest, ATruncatedMoviePlaysWhatItHoldsAndEnds) {
    // Read before any player starts, so it holds the whole movie.
    const QByteArray whole = bytes(QStringLiteral("movie.ts"));
    MoviePlayer player;
    Watched watched;
    watch(player, watched);
    // Half the bytes of the movie. The player must show what is there without failing: more than
    // the opening frame and fewer than 20.
    ASSERT_TRUE(player.start(write(QStringLiteral("cut.ts"), whole.left(whole.size() / 2)), QSize(128, 128)));
    ASSERT_TRUE(processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience));
    player.play();
    ASSERT_TRUE(processEventsUntil([&] { return watched.hasEnded || watched.hasFailed; }, kPatience));
    EXPECT_FALSE(watched.hasFailed);
    EXPECT_GT(watched.frames.size(), 1U);
    EXPECT_LT(watched.frames.size(), 20U);
}

// Files named like a movie that are none, or are made to hurt: the player shows nothing and is stopped,
// and a playlist's entries are never opened.
TEST_F(MoviePlayerTest, HostileFilesShowNothingAndOpenNoOtherFile) {
    // Runs one player on a path and answers whether start accepted it, together with what the
    // signals reported. The player goes at the end of each call, so watched is returned as a copy.
    const auto outcome = [&](const QByteArray &path) {
        MoviePlayer player;
        Watched watched;
        watch(player, watched);
        if (!player.start(path, QSize(128, 128)))
            return std::make_pair(false, watched);
        // The result of the wait is not checked: a file that shows nothing and reports nothing
        // waits out kPatience, and the checks below still apply.
        processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience);
        // However the wait ended, the player must no longer be running.
        EXPECT_FALSE(player.isRunning()) << path.toStdString();
        return std::make_pair(true, watched);
    };
    const auto expectNothingShown = [&](const QByteArray &path) {
        const auto [started, watched] = outcome(path);
        EXPECT_TRUE(watched.frames.empty()) << path.toStdString();
        // A path must either be refused by start or, once accepted, end with failed.
        EXPECT_TRUE(!started || watched.hasFailed) << path.toStdString();
    };

    // Playlists of the movie beside them, which a reader of playlists would open and play: by its full path
    // and by its name, from the folder the player is started in.
    const QByteArray other = path(QStringLiteral("movie.ts"));
    // Nonblocking, so read answers at once with an error when no event is queued; the check below
    // takes that as "not opened".
    const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(changes, 0);
    // Added after SetUp wrote the movie, so only openings during the playlist checks are seen.
    ASSERT_GE(::inotify_add_watch(changes, other.constData(), IN_OPEN | IN_ACCESS), 0);
    const QString startedIn = QDir::currentPath();
    // From the temporary folder, the playlist's relative entry movie.ts names the same file as its
    // full path.
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    expectNothingShown(write(QStringLiteral("list.ts"), "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                                        "#EXTINF:0.8,\n" +
                                                            other +
                                                            "\n#EXTINF:0.8,\nmovie.ts\n#EXT-X-ENDLIST\n"));
    expectNothingShown(
        write(QStringLiteral("joined.ts"), "ffconcat version 1.0\nfile movie.ts\nfile movie.ts\n"));
    QDir::setCurrent(startedIn);
    char events[4096];
    EXPECT_LT(::read(changes, events, sizeof events), 0) << "the movie the playlist names was opened";
    // The watch sees an opening: the check above could fail.
    QFile(QString::fromUtf8(other)).open(QIODevice::ReadOnly);
    // Opening the movie here must queue an event; without one, the earlier check would prove
    // nothing.
    EXPECT_GT(::read(changes, events, sizeof events), 0);
    ::close(changes);

    // Plain text that shares the movie's file ending.
    expectNothingShown(write(QStringLiteral("source.ts"), "export const answer: number = 42;\n"));
    // Read only after the watch is closed; reading it earlier would have queued an event on the
    // watch.
    const QByteArray whole = bytes(QStringLiteral("movie.ts"));
    // The first 600 bytes of the real movie.
    expectNothingShown(write(QStringLiteral("stub.ts"), whole.left(600)));
    expectNothingShown(write(QStringLiteral("empty.ts"), QByteArray()));
    // A named pipe with no writer: a reader that opens it can block until a writer appears.
    ASSERT_EQ(::mkfifo(path(QStringLiteral("pipe.ts")).constData(), 0600), 0);
    expectNothingShown(path(QStringLiteral("pipe.ts")));
    // The folder itself, which cannot be read as a file.
    expectNothingShown(QFile::encodeName(m_folder.path()));

    // Every sequence header says 16383 × 16383 pixels: no picture is decoded at that size.
    QByteArray huge = whole;
    // Counts the patched sequence headers; with none, the huge-size case would prove nothing.
    int patched = 0;
    // 00 00 01 B3 starts an MPEG video sequence header, and the next three bytes hold its 12-bit
    // width and 12-bit height, set here to all ones (4095 each). The bound keeps every byte
    // written inside the array.
    for (qsizetype at = huge.indexOf(QByteArray("\0\0\1\xb3", 4)); at >= 0 && at + 7 < huge.size();
         at = huge.indexOf(QByteArray("\0\0\1\xb3", 4), at + 4), ++patched) {
        huge[at + 4] = char(0xff);
        huge[at + 5] = char(0xff);
        huge[at + 6] = char(0xff);
    }
    // 00 00 01 B5 starts an extension; only the sequence extension, identifier 1 in the high four
    // bits of the next byte, carries the sizes' two high bits each.
    for (qsizetype at = huge.indexOf(QByteArray("\0\0\1\xb5", 4)); at >= 0 && at + 7 < huge.size();
         at = huge.indexOf(QByteArray("\0\0\1\xb5", 4), at + 4)) {
        if ((uchar(huge[at + 4]) >> 4) != 1) // the sequence extension, with the sizes' high bits
            continue;
        // Sets the last bit of this byte and the top three of the next: the width's two high bits,
        // then the height's two. 2 + 12 bits of ones give 16383 for each.
        huge[at + 5] = char(huge[at + 5] | 0x01);
        huge[at + 6] = char(huge[at + 6] | 0xe0);
    }
    ASSERT_GT(patched, 0);
    expectNothingShown(write(QStringLiteral("huge.ts"), huge));

    // A program that is no player is stopped too.
    MoviePlayer::setProgram("/bin/cat");
    expectNothingShown(path(QStringLiteral("movie.ts")));
}

// The sound is heard once the movie is played and not before, and ends with the player.
TEST_F(MoviePlayerTest, TheSoundIsHeardWhilePlayingAndNotBefore) {
    if (!PrivateSoundServer::isInstalled())
        GTEST_SKIP() << "no sound server to play to";
    PrivateSoundServer server;
    // From here on PULSE_SERVER names the private server, and the player started below inherits
    // it.
    ASSERT_TRUE(server.start());
    const QByteArray movie = writeToneMovie();
    MoviePlayer player;
    Watched watched;
    watch(player, watched);
    ASSERT_TRUE(player.start(movie, QSize(128, 128)));
    ASSERT_TRUE(processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience));
    ASSERT_FALSE(watched.hasFailed);
    // Started but not played: the player has no stream open yet.
    EXPECT_EQ(server.streams(), QByteArray()) << "a movie not played has no sound";
    EXPECT_FALSE(server.wasSomethingHeard());

    player.play();
    bool isHeard = false;
    // wasSomethingHeard clears what it examined, so isHeard keeps a loud sample once seen instead
    // of losing it on the next poll.
    ASSERT_TRUE(processEventsUntil(
        [&] { return (isHeard = isHeard || server.wasSomethingHeard()) || watched.hasFailed; }, kPatience));
    EXPECT_FALSE(watched.hasFailed);
    EXPECT_TRUE(isHeard);
    EXPECT_NE(server.streams(), QByteArray());

    player.stop();
    // The test waits up to kPatience for the stream to go, instead of checking once right after
    // stop.
    EXPECT_TRUE(processEventsUntil([&] { return server.streams().isEmpty(); }, kPatience))
        << "the sound plays on after the player stopped";
}

// Without a sound server, or a movie played to one that is not there, the pictures play as before.
TEST_F(MoviePlayerTest, WithoutASoundServerThePicturesPlay) {
    // A socket path in the temporary folder that nothing listens on, so reaching a sound server
    // fails.
    qputenv("PULSE_SERVER", QFile::encodeName(m_folder.filePath(QStringLiteral("nowhere"))).prepend("unix:"));
    MoviePlayer player;
    Watched watched;
    watch(player, watched);
    ASSERT_TRUE(player.start(writeToneMovie(), QSize(128, 128)));
    ASSERT_TRUE(processEventsUntil([&] { return !watched.frames.empty() || watched.hasFailed; }, kPatience));
    player.play();
    ASSERT_TRUE(processEventsUntil([&] { return watched.hasEnded || watched.hasFailed; }, kPatience));
    // Cleared so that the following tests see the environment as before.
    qunsetenv("PULSE_SERVER");
    EXPECT_FALSE(watched.hasFailed);
    // All 50 frames: the failed sound did not cut the pictures short.
    EXPECT_EQ(watched.frames.size(), 50U);
}

} // namespace
