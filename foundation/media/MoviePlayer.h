#pragma once

#include "foundation/media/DesktopThumbnailer.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <chrono>

#include <sys/types.h>

class QSocketNotifier;

namespace kestrova {

// Whether files of the MIME type `contentType` are movies that MoviePlayer plays (MPEG transport streams).
bool isPlayableMovieType(const QString &contentType);

// How much processor time the player may use for a frame (the first one, or the next while playing) before it
// is stopped; it may wait kWallClockBackstop times as long.
inline constexpr ThumbnailerLimits kMoviePreviewLimits{.timeLimit = std::chrono::milliseconds(1500)};

// Plays the pictures of a movie in a process of its own, the application started for that alone and bounded
// as a thumbnailer is (its address space; no frame in time and it is killed with everything it started), so
// that a hostile or endless file fails there. It is read as an MPEG transport stream and nothing else,
// through a reader of our own: a playlist or a list of files named like a movie opens no other file. The
// first frame is shown at once; the movie then waits until it is played. Main thread only.
class MoviePlayer : public QObject {
    Q_OBJECT

public:
    explicit MoviePlayer(QObject *parent = nullptr);
    ~MoviePlayer() override;

    // Starts on the file at `path`, its frames fitted into `fitting` pixels. False, with nothing started,
    // when the player cannot start; a file that is no regular file fails as one that is no movie does.
    bool start(const QByteArray &path, QSize fitting);
    // Plays from the frame shown (from the start once the movie ended), or pauses there.
    void play();
    void pause();
    // Ends the player at once, its process with it. Nothing is told.
    void stop();

    bool isRunning() const { return m_process > 0; }
    bool isPlaying() const { return m_isPlaying; }

    // The program that plays: the application itself, which does so when started with kPlayMovieOption
    // (see playMovieHere). Tests give a program of their own.
    static void setProgram(const QByteArray &program);

Q_SIGNALS:
    void frameShown(const QImage &frame);
    // The last frame was shown; the player waits at it.
    void ended();
    // The player was stopped: the file is no movie it can play, it went past a limit, or it ended.
    void failed();

private:
    void send(char command);
    void readFrames();
    bool takeMessages();
    void fail();
    // Starts waiting for the next frame, and judges the wait when it ran out.
    void watch();
    void checkProgress();

    pid_t m_process = -1;
    int m_channel = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_watchdog;
    std::chrono::steady_clock::time_point m_watchedSince;
    std::chrono::milliseconds m_processorTimeWatched{0};
    QByteArray m_received;
    QSize m_fitting;
    QSize m_frameSize;
    bool m_isPlaying = false;
};

// Started as `program --play-movie PATH WIDTH HEIGHT`, the program plays the movie at PATH to its standard
// output, which is also where it is told to play ('p') and pause ('s'), and ends when that closes.
inline constexpr char kPlayMovieOption[] = "--play-movie";
// The playing side, for the main() of such a program. Returns only when it cannot play.
int playMovieHere(int argc, char **argv);

} // namespace kestrova
