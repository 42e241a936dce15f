#pragma once

#include <QString>

#include <functional>
#include <optional>

// The focus a tray application may take for a window the user just asked for. On Wayland a client may
// only activate a window with a token from the compositor, which the status-notifier host hands over
// (ProvideXdgActivationToken) just before it forwards the user's click or menu choice; the window opened
// for that choice spends it. The host started a startup notification with the token (the busy pointer):
// a choice that opens no window ends it, or the pointer stays busy until the desktop gives up on it.
// Main thread only.
namespace kestrova::platform::desktop::ActivationToken {

// Keeps `token` for the next window the application activates; a later token replaces it, and ends the
// startup of the one it replaces. A token no window spent soon after it came (the choice it came with is
// handled on the turn after the host's call) has its startup ended.
void provide(const QString &token);
// The token kept, if any, without spending it.
std::optional<QString> pending();
// Spends the kept token on the activation about to be asked for: on Wayland the shell integration reads
// it (as XDG_ACTIVATION_TOKEN) when a window requests activation, and the compositor ends its startup; one
// left unread has its startup ended like an unspent token. Elsewhere the token means nothing to the
// windowing system (X11 activation goes by the time of the user's last click): its startup is ended.
void spendOnNextActivation(const QString &platformName);
// Ends the startup of the kept token, if one is kept, and drops it: the host's request it came with is
// answered and opened no window.
void endUnspent();
// What ends a token's startup: by default a message to the session's X server, where the desktop's
// startup monitor hears it (the X11 desktop, or the XWayland server of a Wayland session). For tests.
void setStartupEnder(std::function<void(const QString &token)> ender);

} // namespace kestrova::platform::desktop::ActivationToken
