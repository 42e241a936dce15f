/*
 * Picks the hot-key backend for the session: X grabs under X11, the shortcut portal otherwise.
 * When the chosen kind cannot be created it falls back to NoHotKeyBackend, never to the other
 * kind.
 */
#include "HotKeyBackend.h"

#include "HotKeyPortalBackend.h"
#include "HotKeyX11Backend.h"

#include "platform/desktop/session/DisplaySession.h"

namespace kestrova::platform::desktop {

std::shared_ptr<HotKeyBackend> HotKeyBackend::forSession(DisplaySession session, const QDBusConnection &bus) {
    if (session == DisplaySession::x11) {
        if (auto x11 = HotKeyX11Backend::create())
            return x11;
    } else if (auto portal = HotKeyPortalBackend::create(bus)) {
        return portal;
    }
    return std::make_shared<NoHotKeyBackend>();
}

} // namespace kestrova::platform::desktop
