#include "foundation/media/DesktopThumbnailer.h"
#include "platform/testing/TestMedia.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace kestrova;

namespace {

// The state letter of a process from /proc; none once it is gone.
char processState(pid_t process) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray fields = status.readAll();
    const qsizetype nameEnd = fields.lastIndexOf(')');
    return nameEnd < 0 || nameEnd + 2 >= fields.size() ? 0 : fields.at(nameEnd + 2);
}

// A zombie waits only for a parent to collect it: it runs no more.
bool isGone(pid_t process) {
    const char state = processState(process);
    return state == 0 || state == 'Z';
}

// The processes whose parent is `parent`.
QList<pid_t> childrenOf(pid_t parent) {
    QList<pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t process = entry.toInt(&isNumber);
        QFile status(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isNumber || !status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = status.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toInt() == parent)
            children << process;
    }
    return children;
}

bool waitUntil(const std::function<bool()> &condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

// Whatever the application is doing with a helper, killing it with kill -9 takes the helper with it: the
// page drawer, the movie player and a desktop thumbnailer, each started through the application's own
// code by a parent that is then killed mid-work. The thumbnailer has read its file by then, and none of
// the file's dates moved.
TEST(HelperProcessesTest, EveryHelperEndsWhenTheApplicationIsKilled) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Reads its file, says so, then works without end, as a helper stuck in a hostile file does.
    const QString busy = scratch.filePath(QStringLiteral("busy"));
    const QString hasRead = scratch.filePath(QStringLiteral("has-read"));
    QFile script(busy);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ncat \"$1\" >/dev/null && : >'" + QFile::encodeName(hasRead) +
                 "'\nwhile :; do :; done\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString movie = scratch.filePath(QStringLiteral("clip.ts"));
    ASSERT_TRUE(kestrova::testing::writeTestMovie(movie, {.size = QSize(64, 36), .frameCount = 10}));
    // A page tree that holds itself: the page drawer walks it without end.
    const QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table = "xref\n0 4\n0000000000 65535 f \n";
    for (qsizetype index = 0; index < objects.size(); ++index) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    pdf += table + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(pdf.size()) +
           "\n%%EOF\n";
    const QString document = scratch.filePath(QStringLiteral("looping.pdf"));
    QFile documentFile(document);
    ASSERT_TRUE(documentFile.open(QIODevice::WriteOnly));
    documentFile.write(pdf);
    documentFile.close();

    const QList<QStringList> helpers = {
        {QStringLiteral("draw"), QStringLiteral(KESTROVA_DOCUMENT_PAGE_PROGRAM), document},
        {QStringLiteral("thumbnail"), busy, document},
        {QStringLiteral("play"), QStringLiteral(KESTROVA_MOVIE_PROGRAM), movie}};
    for (const QStringList &arguments : helpers) {
        SCOPED_TRACE(arguments.front().toStdString());
        const bool isThumbnailer = arguments.front() == QLatin1String("thumbnail");
        struct stat before {};
        if (isThumbnailer) {
            // Not opened since it last changed, so that an ordinary read would move its access time.
            const struct timespec in2022[2] = {{1'650'000'000, 0}, {0, UTIME_OMIT}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(document).constData(), in2022, 0), 0);
            ASSERT_EQ(::stat(QFile::encodeName(document).constData(), &before), 0);
        }
        QProcess parent;
        parent.start(QStringLiteral(KESTROVA_HELPER_PARENT), arguments);
        ASSERT_TRUE(parent.waitForStarted());
        const pid_t parentId = pid_t(parent.processId());
        QList<pid_t> helper;
        ASSERT_TRUE(waitUntil(
            [&] {
                helper = childrenOf(parentId);
                return !helper.isEmpty();
            },
            10'000));
        // The player is at work once it has shown its first frame and waits to be played; the others run
        // at once. Either way the helper is still there when its parent dies.
        ASSERT_FALSE(isGone(helper.front()));
        if (isThumbnailer) {
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(hasRead); }, 10'000));
        }
        ::kill(parentId, SIGKILL);
        parent.waitForFinished();
        EXPECT_TRUE(waitUntil([&] { return isGone(helper.front()); }, 2000))
            << "helper " << helper.front() << " outlived its parent";
        if (!isGone(helper.front()))
            ::kill(-helper.front(), SIGKILL);
        if (isThumbnailer) {
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(document).constData(), &after), 0);
            EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
            EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
            EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
            EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        }
    }
}

// A helper left to itself stops at its processor time: it needs no parent to watch the clock.
TEST(HelperProcessesTest, AHelperStopsItselfAtItsProcessorTime) {
    const pid_t helper = startBounded({"/bin/sh", "-c", "while :; do :; done"},
                                      {.timeLimit = std::chrono::milliseconds(1000)}, -1, -1);
    ASSERT_GT(helper, 0);
    // A minute of wall-clock time for one second of processor time, however busy the machine.
    const bool ended = waitUntil(
        [helper] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(helper), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == helper;
        },
        60'000);
    const int status = endBounded(helper);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXCPU);
}
