#include "platform/desktop/tray/ActivationToken.h"

#include "platform/desktop/session/SessionXServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace kestrova::platform::desktop::ActivationToken {
namespace {

// Long enough for a menu choice's window to show (it is made on the turn after the host's call), short
// beside the desktop's own patience with a startup (15 s in GNOME Shell).
constexpr int unspentGraceMilliseconds = 1000;

std::optional<QString> &kept() {
    static std::optional<QString> token;
    return token;
}

std::function<void(const QString &)> &ender() {
    static std::function<void(const QString &)> ends = [](const QString &token) {
        if (SessionXServer *server = SessionXServer::forSession())
            server->endStartup(token);
    };
    return ends;
}

} // namespace

void provide(const QString &token) {
    if (token.isEmpty())
        return;
    if (const auto replaced = std::exchange(kept(), token); replaced && *replaced != token)
        ender()(*replaced);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QTimer::singleShot(unspentGraceMilliseconds, application, [token] {
            if (kept() == token) {
                endUnspent();
                return;
            }
            // Given to a Wayland window by the variable, which the shell integration unsets as it reads
            // it; one that does not read it (Qt 6.4's) leaves the startup to no one.
            if (qEnvironmentVariable("XDG_ACTIVATION_TOKEN") == token) {
                qunsetenv("XDG_ACTIVATION_TOKEN");
                ender()(token);
            }
        });
    }
}

std::optional<QString> pending() {
    return kept();
}

void spendOnNextActivation(const QString &platformName) {
    const auto token = std::exchange(kept(), std::nullopt);
    if (!token)
        return;
    if (platformName == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token->toUtf8());
    else
        ender()(*token);
}

void endUnspent() {
    if (const auto token = std::exchange(kept(), std::nullopt))
        ender()(*token);
}

void setStartupEnder(std::function<void(const QString &token)> ends) {
    ender() = std::move(ends);
}

} // namespace kestrova::platform::desktop::ActivationToken
