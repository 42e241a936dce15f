#pragma once

#include <QString>

class QProcessEnvironment;

namespace kestrova::platform::desktop {

// The kind of desktop session the application lives in. It is not the display platform Qt runs on: an
// application on XWayland talks X11 in a Wayland session, where a bar's click comes in the bar's own
// coordinates and says nothing of where on the screen the icon is, and where the compositor hands an X
// key grab over only while a window of that application has the keyboard.
enum class DisplaySession { x11, wayland };

// A Wayland display platform, a WAYLAND_DISPLAY or an XDG_SESSION_TYPE of "wayland" in `environment` make a
// Wayland session; `platformName` is the display platform as QGuiApplication names it.
DisplaySession displaySessionOf(const QString &platformName, const QProcessEnvironment &environment);
// The session of the running application.
DisplaySession currentDisplaySession();

} // namespace kestrova::platform::desktop
