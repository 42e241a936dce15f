#include "platform/desktop/session/SessionXServer.h"
#include "platform/desktop/tray/ActivationToken.h"
#include "platform/testing/EventLoop.h"

#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace kestrova::platform::desktop;
using kestrova::testing::processEventsUntil;

namespace {

// Another client of the same X server, as a paste in an X program (or the compositor's bridge to its
// Wayland clients) reads the clipboard, and as a window manager hears startup messages.
class OtherClient {
public:
    explicit OtherClient(const QByteArray &display)
        : m_x(xcb_connect(display.constData(), nullptr)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_x);
        xcb_create_window(m_x, 0, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &rootEvents);
        xcb_flush(m_x);
    }
    ~OtherClient() { xcb_disconnect(m_x); }

    xcb_atom_t atom(const char *name) {
        auto *reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    // The clipboard's data for `target`, with the property's type; nothing when the owner refused.
    std::optional<std::pair<xcb_atom_t, QByteArray>> paste(const char *target) {
        const xcb_atom_t property = atom("KESTROVA_TEST_PASTE");
        xcb_convert_selection(m_x, m_window, atom("CLIPBOARD"), atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(m_x);
        std::optional<xcb_atom_t> answered;
        // The owner lives on this thread: its loop turns while we wait.
        processEventsUntil([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                    answered = reinterpret_cast<xcb_selection_notify_event_t *>(event)->property;
                std::free(event);
            }
            return answered.has_value();
        });
        if (!answered || *answered == XCB_NONE)
            return std::nullopt;
        auto *reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        const int bytes = xcb_get_property_value_length(reply);
        std::pair<xcb_atom_t, QByteArray> result{
            reply->type, QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), bytes)};
        std::free(reply);
        return result;
    }

    // The bytes only, or a mark that the owner refused.
    QByteArray pasted(const char *target) {
        const auto answer = paste(target);
        return answer ? answer->second : QByteArray("(refused)");
    }

    void takeClipboard() {
        xcb_set_selection_owner(m_x, m_window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(m_x);
    }

    // The startup messages sent to the root window, whole.
    QList<QByteArray> startupMessages(qsizetype count) {
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        QList<QByteArray> messages;
        QByteArray current;
        processEventsUntil([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_x)) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    (message->type == begin || message->type == more)) {
                    if (message->type == begin)
                        current.clear();
                    current.append(reinterpret_cast<const char *>(message->data.data8), 20);
                    if (const qsizetype end = current.indexOf('\0'); end >= 0) {
                        messages.push_back(current.left(end));
                        current.clear();
                    }
                }
                std::free(event);
            }
            return messages.size() >= count;
        });
        return messages;
    }

private:
    xcb_connection_t *m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

class SessionXServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        m_xvfb.setStandardErrorFile(QProcess::nullDevice());
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("320x200x24")});
        ASSERT_TRUE(m_xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
        m_display = ':' + m_xvfb.readLine().trimmed();
    }
    void TearDown() override {
        m_xvfb.kill();
        m_xvfb.waitForFinished();
    }

    QProcess m_xvfb;
    QByteArray m_display;
};

} // namespace

// What a Wayland session's other programs paste, through the compositor's bridge to XWayland, is what the
// application offered, under the names X programs ask for too; the clipboard is ours until taken.
TEST_F(SessionXServerTest, OffersTheClipboardToTheSessionsOtherClientsUntilOneTakesIt) {
    const auto server = SessionXServer::connectTo(m_display);
    ASSERT_NE(server, nullptr);
    OtherClient other(m_display);
    ASSERT_TRUE(server->offerClipboard(
        {{QStringLiteral("text/plain;charset=utf-8"), QByteArray("/tmp/Grüße \"a\"")},
         {QStringLiteral("text/uri-list"), QByteArray("file:///tmp/Gr%C3%BC%C3%9Fe\r\n")}}));
    EXPECT_TRUE(server->ownsClipboard());

    const auto utf8 = other.paste("UTF8_STRING");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->first, other.atom("UTF8_STRING"));
    EXPECT_EQ(utf8->second, QByteArray("/tmp/Grüße \"a\""));
    EXPECT_EQ(other.pasted("text/plain"), QByteArray("/tmp/Grüße \"a\""));
    EXPECT_EQ(other.pasted("STRING"), QStringLiteral("/tmp/Grüße \"a\"").toLatin1());
    const auto links = other.paste("text/uri-list");
    ASSERT_TRUE(links);
    EXPECT_EQ(links->first, other.atom("text/uri-list"));
    EXPECT_EQ(links->second, QByteArray("file:///tmp/Gr%C3%BC%C3%9Fe\r\n"));
    const auto targets = other.paste("TARGETS");
    ASSERT_TRUE(targets);
    const auto *atoms = reinterpret_cast<const xcb_atom_t *>(targets->second.constData());
    const std::vector<xcb_atom_t> offered(atoms, atoms + targets->second.size() / sizeof(xcb_atom_t));
    for (const char *name : {"UTF8_STRING", "text/plain", "text/plain;charset=utf-8", "text/uri-list"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), other.atom(name)), offered.end()) << name;
    EXPECT_FALSE(other.paste("image/png")) << "a type not offered is refused";

    // Text beyond Latin-1 is not offered as X's Latin-1 text.
    ASSERT_TRUE(
        server->offerClipboard({{QStringLiteral("text/plain;charset=utf-8"), QByteArray("/tmp/日本")}}));
    EXPECT_FALSE(other.paste("STRING"));
    EXPECT_EQ(other.pasted("UTF8_STRING"), QByteArray("/tmp/日本"));

    other.takeClipboard();
    EXPECT_TRUE(processEventsUntil([&] { return !server->ownsClipboard(); }));
}

// The window manager's startup monitor hears the end of the startup a host began for a click, whatever the
// token's characters.
TEST_F(SessionXServerTest, EndsAStartupAsItsMonitorReadsIt) {
    const auto server = SessionXServer::connectTo(m_display);
    ASSERT_NE(server, nullptr);
    OtherClient monitor(m_display);
    server->endStartup(QStringLiteral("gnome-shell/Work/4242-0-host_TIME1234"));
    server->endStartup(QStringLiteral("a \"quoted\" back\\slash"));
    const auto messages = monitor.startupMessages(2);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0), QByteArray("remove: ID=\"gnome-shell/Work/4242-0-host_TIME1234\""));
    EXPECT_EQ(messages.at(1), QByteArray(R"(remove: ID="a \"quoted\" back\\slash")"));
}

TEST(SessionXServerConnectTest, AnAbsentServerGivesNoConnection) {
    EXPECT_EQ(SessionXServer::connectTo(":4711"), nullptr);
}

// A host's token that no window spends has its startup ended, or the desktop's pointer stays busy: when a
// later token replaces it, when no window took it soon after, and at once where a window's activation
// (X11) does not spend it. A token a Wayland window's activation reads is the compositor's to end.
TEST(ActivationTokenTest, EveryTokenNoWindowSpentHasItsStartupEnded) {
    QStringList ended;
    ActivationToken::setStartupEnder([&](const QString &token) { ended.push_back(token); });
    qunsetenv("XDG_ACTIVATION_TOKEN");

    ActivationToken::provide(QStringLiteral("first"));
    ActivationToken::provide(QStringLiteral("second"));
    EXPECT_EQ(ended, QStringList{QStringLiteral("first")});
    EXPECT_TRUE(processEventsUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended.last(), QStringLiteral("second"));
    EXPECT_FALSE(ActivationToken::pending());

    ActivationToken::provide(QStringLiteral("for a window on X11"));
    ActivationToken::spendOnNextActivation(QStringLiteral("xcb"));
    EXPECT_EQ(ended.last(), QStringLiteral("for a window on X11"));

    // Read by a shell integration that reads the variable (and unsets it), then left unread by one that
    // does not: the compositor ends the first startup, we end the second.
    ActivationToken::provide(QStringLiteral("read on Wayland"));
    ActivationToken::spendOnNextActivation(QStringLiteral("wayland"));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("read on Wayland"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ActivationToken::provide(QStringLiteral("left unread on Wayland"));
    ActivationToken::spendOnNextActivation(QStringLiteral("wayland"));
    EXPECT_TRUE(processEventsUntil([&] { return ended.contains(QStringLiteral("left unread on Wayland")); }));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    EXPECT_FALSE(ended.contains(QStringLiteral("read on Wayland")));
    ActivationToken::setStartupEnder([](const QString &) {});
}
