// The settings of a desktop portal on the session bus, for end-to-end runs under a desktop that has none:
// kestrova-settings-portal SCHEME, where SCHEME is the "color-scheme" of "org.freedesktop.appearance"
// (0 no preference, 1 dark, 2 light). Each number then read from standard input becomes the scheme and is
// announced. Prints "ready" once it owns the portal's name; ends with its input or the bus.
#include "platform/testing/FakeSettingsPortal.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool isNumber = false;
    const uint scheme = arguments.size() == 2 ? arguments.at(1).toUInt(&isNumber) : 0;
    if (!isNumber) {
        std::fprintf(stderr, "usage: kestrova-settings-portal 0|1|2\n");
        return 2;
    }
    kestrova::testing::FakeSettingsPortal portal(QVariant::fromValue(scheme));
    if (!portal.start(QDBusConnection::sessionBus())) {
        std::fprintf(stderr, "settings portal: %s\n",
                     qPrintable(QDBusConnection::sessionBus().lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &portal, [&portal, &input] {
        char text[32];
        const ssize_t length = ::read(STDIN_FILENO, text, sizeof text - 1);
        if (length <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        text[length] = '\0';
        const uint next = uint(std::strtoul(text, nullptr, 10));
        portal.announce(QVariant::fromValue(next));
        std::printf("scheme %u\n", next);
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
