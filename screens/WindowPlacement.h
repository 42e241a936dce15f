#pragma once

#include <QMargins>

class QRect;
class QScreen;
class QWidget;

namespace kestrova {

// Room kept for the frame a window manager puts around a window of ours until the window is mapped and the
// frame it got is known: a title bar and thin borders.
inline constexpr QMargins kLikelyWindowFrame(4, 32, 4, 4);

// The screen the pointer is on (the user just clicked the tray or a menu there), else the primary screen;
// null without a screen.
QScreen *screenUnderPointer();

// Puts the window in the middle of the available area of the screen the pointer is on (the user just clicked
// the tray or a menu there), else of the primary screen; nothing without a screen.
void centerOnScreen(QWidget *window);

// Puts a small window of ours beside `anchor` (global): below it where the work area of its screen has room
// for the window and its frame, else above it, and never past the area's sides.
void placeBeside(QWidget *window, const QRect &anchor);

} // namespace kestrova
