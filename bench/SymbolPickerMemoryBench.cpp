// The resident memory the symbol picker costs: before its first opening, while it is open and searched
// (words that reach the related words of WordNet), and 5 s after it closed, against a goal of at most 5 MB
// left behind. Opened three times, so that memory kept by one opening and not the next shows as growth.
// Opened through its button in a shown window, as the icon setting does.
#include "BenchSetup.h"

#include "screens/symbols/SymbolPicker.h"
#include "screens/symbols/SymbolPickerScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

using namespace kestrova;

namespace {

constexpr double kGoalMegabytes = 5.0;
constexpr int kSettleMilliseconds = 5000;
constexpr int kOpenings = 3;

// The process's resident set as the kernel counts it, in megabytes.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void processEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

} // namespace

int main(int argc, char **argv) {
    // The picker reads the recently used symbols from the settings: a throwaway home's, not the user's.
    const QTemporaryDir home;
    bench::useThrowawayHome(home);
    QApplication application(argc, argv);
    std::optional<QString> chosen = QStringLiteral("folder.fill");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *picker = new SymbolPicker(
        platform::Binding<std::optional<QString>>([&] { return chosen; },
                                                  [&](const std::optional<QString> &name) { chosen = name; }),
        QStringLiteral("Choose Symbol…"));
    layout->addWidget(picker);
    window.show();
    window.repaint();
    processEventsFor(500);
    const double before = residentMegabytes();
    std::printf("before the first opening: %.1f MB\n", before);

    double after = before;
    for (int opening = 1; opening <= kOpenings; ++opening) {
        QTest::mouseClick(picker->button(), Qt::LeftButton);
        SymbolPickerScreen *screen = picker->pickerScreen();
        if (!screen) {
            std::printf("the picker did not open\n");
            return 1;
        }
        screen->repaint();
        for (const QString &query :
             {QStringLiteral("dog"), QStringLiteral("heart"), QStringLiteral("happy cars"),
              QStringLiteral("weather"), QStringLiteral("money")}) {
            screen->searchField()->clear();
            for (const QChar character : query) {
                screen->searchField()->insert(QString(character));
                screen->repaint();
            }
            QCoreApplication::processEvents();
        }
        const double open = residentMegabytes();
        screen->close();
        processEventsFor(kSettleMilliseconds);
        after = residentMegabytes();
        std::printf(
            "opening %d: open and searched %.1f MB (%+.1f MB), 5 s after closing %.1f MB (%+.1f MB)\n",
            opening, open, open - before, after, after - before);
    }
    const bool met = after - before <= kGoalMegabytes;
    std::printf("left behind after %d openings: %+.1f MB, against at most %+.1f MB: %s\n", kOpenings,
                after - before, kGoalMegabytes, met ? "met" : "missed");
    return met ? 0 : 1;
}
