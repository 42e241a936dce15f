/*
 * Places our windows on a screen, either centred on the screen under the pointer or beside an
 * anchor rectangle. Both size a frame from the window's size grown by kLikelyWindowFrame, fit that
 * frame to the work area and move the window to its top-left. So the frame, not the bare window,
 * is what lands inside the area.
 */
#include "WindowPlacement.h"

#include "ui-kit/windows/Popover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestrova {

QScreen *screenUnderPointer() {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

void centerOnScreen(QWidget *window) {
    QScreen *screen = screenUnderPointer();
    if (!screen)
        return;
    window->setScreen(screen);
    const QRect area = screen->availableGeometry();
    // The frame is centred, and kept inside the area (a window as tall as the area at its top).
    QRect frame(QPoint(), window->size().grownBy(kLikelyWindowFrame));
    frame.moveCenter(area.center());
    // With an area from top 0 to bottom 1079 and a frame 1200 tall, the min caps the top at 1080 −
    // 1200 = −120 and the max raises it to 0, so the title bar stays on screen and the bottom runs
    // over.
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    frame.moveLeft(std::max(area.left(), frame.left()));
    window->move(frame.topLeft());
}

void placeBeside(QWidget *window, const QRect &anchor) {
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = Popover::placement(anchor, window->size().grownBy(kLikelyWindowFrame),
                                           screen->availableGeometry(), nullptr);
    window->move(frame.topLeft());
}

} // namespace kestrova
