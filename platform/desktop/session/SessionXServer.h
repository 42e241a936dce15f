#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace kestrova::platform::desktop {

// A connection of our own to the session's X server: the X11 desktop itself, or the XWayland server beside
// a Wayland compositor. Through it the application does what a Wayland client may not do without an input
// event of its own behind it: own the clipboard for every client of the session (a compositor that
// bridges X selections takes an X client's without asking for a click), and end the startup notification
// the host started for a click whose answer opened no window. Main thread only.
class SessionXServer : public QObject {
public:
    // MIME type (as Qt names it) and its bytes.
    using Formats = std::vector<std::pair<QString, QByteArray>>;

    // The session's X server ($DISPLAY), connected on first use; null where there is none or it cannot be
    // reached. Lives until the application ends.
    static SessionXServer *forSession();
    // A connection to the X server `displayName` names; null when it cannot be reached.
    static std::unique_ptr<SessionXServer> connectTo(const QByteArray &displayName);
    ~SessionXServer() override;
    Q_DISABLE_COPY_MOVE(SessionXServer)

    // Takes the clipboard and offers `formats` to whoever asks, until another client takes it. False when
    // the server did not make us its owner.
    bool offerClipboard(Formats formats);
    // True while the clipboard is ours.
    bool ownsClipboard() const;
    // Says to the session's startup monitors (the window manager's busy pointer) that the startup `id`
    // names is over.
    void endStartup(const QString &id);

private:
    struct Connection;
    explicit SessionXServer(std::unique_ptr<Connection> connection);
    void readEvents();
    void handle(void *event);
    void answerRequest(const void *request);
    unsigned int serverTime();
    unsigned int atom(const QByteArray &name);

    std::unique_ptr<Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kestrova::platform::desktop
