#include "AppMain.h"

#include "ApplicationStartup.h"
#include "CommandLine.h"
#include "ExitDeadline.h"

#include "foundation/media/DocumentPages.h"
#include "foundation/media/MoviePlayer.h"

#include <QApplication>

namespace kestrova {

int AppMain::main(int argc, char **argv) {
    // Started by itself to draw a page of a document, bounded and apart from the running application.
    if (argc > 1 && qstrcmp(argv[1], kDrawDocumentPageOption) == 0)
        return drawDocumentPageHere(argc, argv);
    // Started by itself to play a movie in a preview, bounded in the same way.
    if (argc > 1 && qstrcmp(argv[1], kPlayMovieOption) == 0)
        return playMovieHere(argc, argv);
    if (const auto status = CommandLine::answer(argc, argv))
        return *status;
    // Made before the application and ended after it: what it bounds is the application's own teardown.
    ExitDeadline exitDeadline;
    QApplication application(argc, argv);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&exitDeadline] { exitDeadline.start(); });
    AppDelegate delegate;
    return delegate.exec();
}

} // namespace kestrova
