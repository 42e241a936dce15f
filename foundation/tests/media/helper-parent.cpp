// Starts one of the application's helpers the way the application does and keeps it at work, so that a
// test can kill this process with kill -9 and see what becomes of the helper.
//   helper-parent draw PROGRAM DOCUMENT     the page drawer, PROGRAM standing for the application
//   helper-parent play PROGRAM MOVIE        the movie player
//   helper-parent thumbnail PROGRAM FILE    a desktop thumbnailer whose Exec line is PROGRAM
#include "foundation/media/DesktopThumbnailer.h"
#include "foundation/media/DocumentPages.h"
#include "foundation/media/MoviePlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <chrono>

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    using namespace kestrova;
    const QByteArray mode = argv[1], program = argv[2], file = argv[3];
    const ThumbnailerLimits patient{.timeLimit = std::chrono::minutes(10)};
    if (mode == "draw") {
        setDocumentPageProgram(program);
        return drawDocumentPage(file, 0, 200, patient) ? 0 : 1;
    }
    if (mode == "thumbnail") {
        const auto thumbnailer =
            DesktopThumbnailer::fromEntry(QStringLiteral("busy"), "[Thumbnailer Entry]\nExec=" + program +
                                                                      " %i %o\nMimeType=text/plain;\n");
        return thumbnailer &&
                       thumbnailer->run(file, QUrl::fromLocalFile(QFile::decodeName(file)), 128, patient)
                   ? 0
                   : 1;
    }
    if (mode == "play") {
        QCoreApplication application(argc, argv);
        MoviePlayer::setProgram(program);
        MoviePlayer player;
        if (!player.start(file, QSize(64, 36)))
            return 1;
        return application.exec();
    }
    return 2;
}
