/*
 * Decides whether the application runs in a Wayland or an X11 session from Qt's platform name and
 * the environment, with currentDisplaySession passing in the running application's values.
 */
#include "DisplaySession.h"

#include <QGuiApplication>
#include <QProcessEnvironment>

namespace kestrova::platform::desktop {

DisplaySession displaySessionOf(const QString &platformName, const QProcessEnvironment &environment) {
    // One sign of Wayland is enough, so a client on the xcb platform under XWayland still counts
    // as Wayland through its environment. With no sign at all the session is X11.
    if (platformName.startsWith(QLatin1String("wayland")) ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
        environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
        return DisplaySession::wayland;
    return DisplaySession::x11;
}

DisplaySession currentDisplaySession() {
    return displaySessionOf(QGuiApplication::platformName(), QProcessEnvironment::systemEnvironment());
}

} // namespace kestrova::platform::desktop
