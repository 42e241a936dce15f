/*
 * Decides, before any QApplication exists, whether the command line ends the run at once. It
 * parses the arguments with help and version options plus Qt's own GUI options, which are
 * registered hidden so a start with them is not rejected. It answers with an exit status for a bad
 * option, for help or for the version, or with nothing when the application should go on to start.
 */
#include "CommandLine.h"

#include "foundation/cli/CommandLineArguments.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

namespace kestrova {
namespace {

// The options every Qt GUI program takes, which QApplication reads and removes itself: with a value, then
// without one.
constexpr const char *kQtOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "qwindowicon",
                                               "qwindowtitle",
                                               "display",
                                               "geometry",
                                               "style",
                                               "stylesheet",
                                               "session",
                                               "name",
                                               "title",
                                               "visual",
                                               "ncols",
                                               "cmap",
                                               "fn",
                                               "font",
                                               "bg",
                                               "background",
                                               "fg",
                                               "foreground",
                                               "btn",
                                               "button",
                                               "im",
                                               "inputstyle",
                                               "qmljsdebugger"};
// Flags that take no value; registered without a value name, so one that is followed by a word
// leaves that word as a positional argument.
constexpr const char *kQtOptionsWithoutValue[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

// Returns 2 for an option the parser does not know, 0 after printing help or the version, and
// nullopt otherwise; argv is only read, so QApplication still finds Qt's options in it afterwards.
std::optional<int> CommandLine::answer(int argc, char **argv) {
    QStringList arguments;
    // argv[0] stays in the list because the parser takes the first entry as the program and skips
    // it.
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    // With no arguments at all, the messages still have a program name to show.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("kestrova") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // Qt's options are written with one dash and a whole word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Kestrova puts the folders you choose in the desktop's status area, each with a menu "
                       "of what the folder holds when it opens.\nIt has no main window: it starts in the "
                       "background, and a second start opens the running copy's settings."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and ends."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : kQtOptionsWithValue) {
        // A value name makes the parser take the next argument as this option's value, so "-style
        // Fusion" does not leave "Fusion" behind as a stray positional argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : kQtOptionsWithoutValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Any option not registered above, such as a misspelt one, fails the parse here; positional
    // arguments do not.
    if (!parser.parse(arguments)) {
        FileHandle::standardError().write(
            QStringLiteral("%1: %2\nTry '%1 --help' for the options it takes.\n")
                .arg(program, parser.errorText()));
        return 2;
    }
    // Help is checked first, so a command line with both help and version prints only the help.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Without an application object the parser cannot name the program in its usage line.
        text.replace(QStringLiteral("<executable_name>"), program);
        FileHandle::standardOutput().write(
            text + QStringLiteral("\nQt's own options (-platform, -style, -display, …) are taken "
                                  "too.\n"));
        return 0;
    }
    if (parser.isSet(version)) {
        FileHandle::standardOutput().write(
            QStringLiteral("Kestrova %1\n").arg(QStringLiteral(KESTROVA_VERSION)));
        return 0;
    }
    // Nothing to answer: the caller goes on to the single-instance claim and the event loop.
    return std::nullopt;
}

} // namespace kestrova
