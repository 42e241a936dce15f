#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>
#include <vector>

namespace kestrova {

// How many times its processor-time limit a thumbnailer may take in wall-clock time, waiting for the
// disk or for its turn on a busy machine.
inline constexpr int kWallClockBackstop = 4;

// How far a thumbnailer may go before it is stopped and its work ignored.
struct ThumbnailerLimits {
    // The processor time the thumbnailer may use before it (and whatever it started) is killed: its own
    // work, so that a loaded machine does not fail a file that is merely slow to get a turn. A wall-clock
    // backstop of wallClockBackstop times as long ends one that waits instead.
    std::chrono::milliseconds timeLimit{3000};
    int wallClockBackstop = kWallClockBackstop;
    // The largest picture file it may write; writing more stops it.
    qint64 outputSizeLimit = 16LL * 1024 * 1024;
    // The address space it may take: a document made to exhaust memory fails inside it instead. None at 0
    // or less.
    qint64 memoryLimit = 1024LL * 1024 * 1024;
};

// The processor time the process `process` has used, with that of the children it reaped; nothing once it
// is gone.
std::optional<std::chrono::milliseconds> processorTime(pid_t process);

// Runs a program that draws a picture of a file, as a thumbnailer is run: started directly (never through
// a shell) in a process group of its own, with `input` as its standard input (none when negative) and its
// output discarded, bounded by `limits`, and killed with every process it started once it ends or goes
// past a limit. `command` is given the path of the picture to write, in a folder only we can reach. The
// picture it wrote, at most `side` pixels on its longest side; nothing when it failed or wrote no picture.
// `wasOutOfTime`, when given, then says whether it was stopped by the wall clock while within its processor
// time (a busy machine or a slow disk, which says nothing about the file).
std::optional<QImage>
drawnPicture(const std::function<std::vector<QByteArray>(const QByteArray &output)> &command, int side,
             const ThumbnailerLimits &limits, int input = -1, bool *wasOutOfTime = nullptr);

// Starts `command` as drawnPicture runs a thumbnailer (directly, in a process group of its own, within the
// address space and output size of `limits`, its error output discarded), with `input` and `output` as its
// standard input and output (the null device where negative); the caller keeps to the time. The process's
// number, which is also its group's, or -1 when it could not start. Every group started so is killed when
// the application ends, however it ends: the process is killed when the thread that started it ends, and
// it stops itself once it has used the processor time of `limits` (rounded up to whole seconds). Only a
// thread that outlives the process may start it.
pid_t startBounded(const std::vector<QByteArray> &command, const ThumbnailerLimits &limits, int input,
                   int output);
// Kills the group that startBounded started, with whatever it started, and reaps it: its wait status.
int endBounded(pid_t group);

// A thumbnailer that the desktop has installed: a program named by a ".thumbnailer" entry in the
// "thumbnailers" folder of the user's data folder or of one of the system's data folders, which draws
// a picture of files of the types it lists. An entry in an earlier folder hides one of the same file
// name in a later folder, and for each type the first entry (by folder, then file name) that lists it is
// the one used. Entries whose program is not installed are left out.
class DesktopThumbnailer {
public:
    // The entries installed now, read afresh on each call.
    static std::vector<DesktopThumbnailer> installed();
    // The thumbnailer for files of the MIME type `contentType` (or one of its aliases), or none.
    static std::optional<DesktopThumbnailer> forContentType(const QString &contentType);
    // Reads one entry; nothing when it is no thumbnailer entry or its program is not installed.
    static std::optional<DesktopThumbnailer> fromEntry(const QString &name, const QByteArray &text);

    // The entry's file name without ".thumbnailer".
    const QString &name() const { return m_name; }
    const QStringList &mimeTypes() const { return m_mimeTypes; }

    // The program and its arguments for one run, the entry's field codes replaced: %i the file's path, %u
    // its URI, %o the picture to write, %s the size in pixels, %% a percent sign.
    std::vector<QByteArray> commandLine(const QByteArray &path, const QUrl &url, const QByteArray &output,
                                        int side) const;

    // Runs the thumbnailer on the regular file at `path` (started directly, never through a shell, its
    // output discarded) and reads the picture it wrote, at most `side` pixels on its longest side. Nothing
    // when it fails, writes no picture or something that is no picture, or goes past a limit: it is then
    // killed together with every process it started. The file's dates stay as they were, however the run
    // ends: where the thumbnailer's reading would move the access time, it reads a private copy made
    // without touching the file; where no such copy can be made (a large file, or another owner's file
    // that this process may not read without moving its access time) it is not run.
    // `wasHeldBack` then says that the run says nothing about the file: it was not run for that reason, or
    // it was stopped by the wall clock while within its processor time (as drawnPicture says).
    std::optional<QImage> run(const QByteArray &path, const QUrl &url, int side,
                              const ThumbnailerLimits &limits = {}, bool *wasHeldBack = nullptr) const;

private:
    QString m_name;
    QByteArray m_program;
    QStringList m_arguments; // the Exec line after the program, field codes not yet replaced
    QStringList m_mimeTypes;
};

} // namespace kestrova
