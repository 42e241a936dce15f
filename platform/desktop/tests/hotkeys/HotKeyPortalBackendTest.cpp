/*
 * Tests the portal hot key backend against a fake GlobalShortcuts portal on a private session bus.
 * The fixture opens two named connections to that bus, one for the fake desktop and one for the
 * application, so each has its own unique name. servePortal puts the fake on its own thread before
 * claiming the portal's service name, so the backend may block on a call while the fake still
 * answers it. The fake answers each call with a request path and then sends a Response signal
 * there, and it records sessions, binds and closes under a mutex. Each test drives the backend,
 * then spins the event loop until the expected state shows.
 */
#include "platform/desktop/hotkeys/HotKeyPortalBackend.h"
#include "platform/desktop/session/DisplaySession.h"

#include "platform/testing/EventLoop.h"
#include "platform/testing/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using kestrova::platform::desktop::DisplaySession;
using kestrova::platform::desktop::HotKeyBackend;
using kestrova::platform::desktop::HotKeyChord;
using kestrova::platform::desktop::HotKeyPortalBackend;
using kestrova::testing::processEventsUntil;

// One shortcut as the portal's clients send it.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
// Lets QVariant and qdbus_cast carry a Shortcut; the two operators below give it the D-Bus form of
// a structure of a string and an a{sv} map, registered in SetUp.
Q_DECLARE_METATYPE(Shortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

// The well-known name, object path and interface under which the backend looks for the portal.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's shortcut portal as a desktop with a shortcut backend serves it: sessions, binding (the
// desktop gives the trigger it chooses, here its own text for the preferred one) and closing. Answers
// from a thread of its own, so that the backend may wait for it.
class FakeShortcutPortal : public QDBusVirtualObject {
public:
    // The connection is kept so that press and changeTrigger can send signals outside any call.
    explicit FakeShortcutPortal(QDBusConnection connection)
        : m_connection(std::move(connection)) {}

    // Gives no introspection data; handleMessage tells calls apart by member name alone.
    QString introspect(const QString &) const override { return {}; }

    // Gets every message sent to the portal path or a path below it, on the portal thread; the
    // lock is held for the whole call so the test thread's getters never see a half-made change.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        std::lock_guard hold(m_lock);
        const QString member = message.member();
        // Any property read is answered with a uint 1 wrapped in a variant, whatever property was
        // asked for.
        if (member == QStringLiteral("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (member == QStringLiteral("Close")) {
            // Records the path the Close was sent to, that is, the session that was closed.
            closed.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        // Every other method takes an options map as its last argument, holding the handle tokens.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // The caller's unique name loses its leading colon and has its dots turned into
        // underscores: ":1.42" becomes "1_42", so token "t" gives kPath + "/request/1_42/t".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            QStringLiteral("%1/request/%2/%3")
                .arg(kPath, sender, options.value(QStringLiteral("handle_token")).toString());
        // The reply carries only the request path; the result follows in the Response signal, sent
        // after it.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (member == QStringLiteral("CreateSession")) {
            // Built like the request path from session_handle_token and kept as the current
            // session, which press and changeTrigger use.
            session =
                QStringLiteral("%1/session/%2/%3")
                    .arg(kPath, sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QStringLiteral("BindShortcuts")) {
            // Argument 0 is the session handle and argument 1 is the list of shortcuts.
            const auto shortcuts = qdbus_cast<QList<Shortcut>>(message.arguments().at(1));
            // bound holds only the list of the latest bind, while binds counts every bind call.
            bound.clear();
            ++binds;
            QList<Shortcut> assigned;
            for (const Shortcut &shortcut : shortcuts) {
                const QString preferred =
                    shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                bound.append({shortcut.id, preferred});
                descriptions[shortcut.id] =
                    shortcut.properties.value(QStringLiteral("description")).toString();
                // The desktop assigns "Desktop " plus the preferred trigger, so "CTRL+ALT+k"
                // becomes "Desktop CTRL+ALT+k", the text the tests expect from assignedTrigger.
                assigned.append(
                    {shortcut.id,
                     {{QStringLiteral("trigger_description"), QStringLiteral("Desktop ") + preferred}}});
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(assigned));
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // 2: the desktop ended the request (it lets this application have no shortcuts).
        const bool refused = member == QStringLiteral("CreateSession") && m_refusesSessions;
        // Only CreateSession can be refused; a refusal sends code 2 with an empty map, and every
        // other answer is 0 with the results.
        response.setArguments({uint(refused ? 2 : 0), refused ? QVariantMap() : results});
        connection.send(response);
        return true;
    }

    // Sends Activated or Deactivated for the current session with the shortcut's name, a timestamp
    // of 0 and no options, from the test thread.
    void press(const QString &id, bool isPress) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPath, kInterface, isPress ? QStringLiteral("Activated") : QStringLiteral("Deactivated"));
        signal.setArguments(
            {QVariant::fromValue(QDBusObjectPath(currentSession())), id, qulonglong(0), QVariantMap()});
        m_connection.send(signal);
    }
    // The getters lock because handleMessage writes these fields on the portal thread.
    QString currentSession() {
        std::lock_guard hold(m_lock);
        return session;
    }
    // Pairs of name and preferred trigger from the latest bind only.
    QList<std::pair<QString, QString>> boundShortcuts() {
        std::lock_guard hold(m_lock);
        return bound;
    }
    QStringList closedSessions() {
        std::lock_guard hold(m_lock);
        return closed;
    }
    int bindCount() {
        std::lock_guard hold(m_lock);
        return binds;
    }
    // What the desktop says after the user gave a shortcut other keys in its own settings.
    void changeTrigger(const QString &id, const QString &trigger) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ShortcutsChanged"));
        // One shortcut whose trigger_description is the given text, for the current session.
        const QList<Shortcut> changed{{id, {{QStringLiteral("trigger_description"), trigger}}}};
        signal.setArguments(
            {QVariant::fromValue(QDBusObjectPath(currentSession())), QVariant::fromValue(changed)});
        m_connection.send(signal);
    }
    QString description(const QString &id) {
        std::lock_guard hold(m_lock);
        return descriptions.value(id);
    }
    // Takes effect for CreateSession calls that come after it, so it must be called before the
    // backend is created.
    void refuseSessions() {
        std::lock_guard hold(m_lock);
        m_refusesSessions = true;
    }

private:
    QDBusConnection m_connection;
    // Guards every field below it, since they are written on the portal thread and read on the
    // test thread.
    std::mutex m_lock;
    QString session;
    QList<std::pair<QString, QString>> bound;
    QStringList closed;
    int binds = 0;
    // Unlike bound, keeps each name's description across binds.
    QMap<QString, QString> descriptions;
    bool m_refusesSessions = false;
};

class HotKeyPortalBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Shortcut types must be registered before qdbus_cast or QVariant::fromValue can
        // marshal them.
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        ASSERT_FALSE(m_bus.address().isEmpty()) << "dbus-daemon did not start";
        m_desktop = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("portal"));
        m_application = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("application"));
        ASSERT_TRUE(m_desktop.isConnected() && m_application.isConnected());
    }
    void TearDown() override {
        // The object is unregistered before its thread stops; m_portal is destroyed only later
        // with the fixture, once the thread has ended.
        m_desktop.unregisterObject(kPath, QDBusConnection::UnregisterTree);
        m_thread.quit();
        m_thread.wait();
        // Dropping the named connections lets the next test's connectToBus under the same names
        // make fresh ones.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("application"));
    }
    void servePortal() {
        m_portal = std::make_unique<FakeShortcutPortal>(m_desktop);
        // The object is registered, moved and started before the name is claimed, so the service
        // name has no owner until calls can be answered.
        ASSERT_TRUE(m_desktop.registerVirtualObject(kPath, m_portal.get(), QDBusConnection::SubPath));
        m_portal->moveToThread(&m_thread);
        m_thread.start();
        ASSERT_TRUE(m_desktop.registerService(kService));
    }

    kestrova::testing::PrivateSessionBus m_bus;
    // Empty until SetUp replaces them with connections to the private bus.
    QDBusConnection m_desktop{QString()};
    QDBusConnection m_application{QString()};
    QThread m_thread;
    std::unique_ptr<FakeShortcutPortal> m_portal;
};

} // namespace

TEST_F(HotKeyPortalBackendTest, WithoutAPortalEveryHotKeyIsRefused) {
    // servePortal is not called, so no one owns the portal name.
    EXPECT_EQ(HotKeyPortalBackend::create(m_application), nullptr);
}

// Also for an application on XWayland: an X grab there is pressed only while one of its windows has the
// keyboard, so a Wayland session never gets one.
TEST_F(HotKeyPortalBackendTest, AWaylandSessionHasGlobalShortcutsOnlyThroughThePortal) {
    const HotKeyChord controlAltK{45, HotKeyChord::controlMask | HotKeyChord::altMask};
    // Without a portal a Wayland session still gets a backend, but it offers nothing and refuses
    // each grab.
    const auto without = HotKeyBackend::forSession(DisplaySession::wayland, m_application);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(without->offersGlobalShortcuts());
    EXPECT_FALSE(without->grab(1, controlAltK, {QStringLiteral("toggleMenu"), QString()}));

    servePortal();
    const auto with = HotKeyBackend::forSession(DisplaySession::wayland, m_application);
    EXPECT_NE(dynamic_cast<HotKeyPortalBackend *>(with.get()), nullptr);
    EXPECT_TRUE(with->offersGlobalShortcuts());
    EXPECT_TRUE(with->grab(1, controlAltK, {QStringLiteral("toggleMenu"), QString()}));
}

TEST_F(HotKeyPortalBackendTest, ADesktopThatRefusesTheSessionSaysSoOnceItAnswers) {
    servePortal();
    m_portal->refuseSessions();
    auto backend = HotKeyPortalBackend::create(m_application);
    ASSERT_NE(backend, nullptr);
    int told = 0;
    // The refusal comes back through the event loop after create, so the observer set here is
    // still told, and told only once.
    backend->setAvailabilityObserver([&] { ++told; });
    ASSERT_TRUE(processEventsUntil([&] { return told > 0; })) << "the refusal was not told";
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(backend->offersGlobalShortcuts());
    EXPECT_FALSE(backend->hasSession());
}

TEST_F(HotKeyPortalBackendTest, BindsEachNameOncePerChangeAndTurnsActivationsIntoPresses) {
    servePortal();
    auto backend = HotKeyPortalBackend::create(m_application);
    ASSERT_NE(backend, nullptr);
    std::vector<std::pair<std::uint32_t, bool>> events;
    backend->setHandler([&](std::uint32_t id, bool isPress) { events.emplace_back(id, isPress); });
    // The portal knows a hot key by this name; 3, 4, 5 and 6 are the backend's own ids for it.
    const QString documents = QStringLiteral("6F1C2D3E-0000-4000-8000-000000000001");
    const HotKeyChord controlAltK{45, HotKeyChord::controlMask | HotKeyChord::altMask};
    const HotKeyChord superSpace{65, HotKeyChord::superMask};

    // Grabbed before the session is open: bound once it is, under the names, with what they do.
    EXPECT_TRUE(backend->grab(3, controlAltK, {documents, QStringLiteral("Open the menu of Documents")}));
    // The first grab waits for the session; the second comes once the session is open.
    ASSERT_TRUE(processEventsUntil([&] { return backend->hasSession(); }));
    EXPECT_TRUE(
        backend->grab(4, superSpace, {QStringLiteral("toggleMenu"), QStringLiteral("Open the menu")}));
    using Bound = QList<std::pair<QString, QString>>;
    ASSERT_TRUE(processEventsUntil([&] { return m_portal->boundShortcuts().size() == 2; }));
    EXPECT_EQ(m_portal->boundShortcuts(),
              (Bound{{documents, QStringLiteral("CTRL+ALT+k")},
                     {QStringLiteral("toggleMenu"), QStringLiteral("LOGO+space")}}));
    EXPECT_EQ(m_portal->description(documents), QStringLiteral("Open the menu of Documents"));
    // Two binds in all, and the latest lists both names, so each bind carries every name still
    // held.
    EXPECT_EQ(m_portal->bindCount(), 2);
    // What the desktop gave is what shows.
    ASSERT_TRUE(processEventsUntil([&] { return backend->assignedTrigger(4).has_value(); }));
    EXPECT_EQ(backend->assignedTrigger(4), QStringLiteral("Desktop LOGO+space"));
    EXPECT_EQ(backend->assignedTrigger(3), QStringLiteral("Desktop CTRL+ALT+k"));

    m_portal->press(QStringLiteral("toggleMenu"), true);
    m_portal->press(QStringLiteral("toggleMenu"), false);
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 2; }));
    // The activation of toggleMenu reaches the handler as id 4, pressed and then released.
    EXPECT_EQ(events, (std::vector<std::pair<std::uint32_t, bool>>{{4, true}, {4, false}}));

    // A menu opens and closes: every hot key goes down and comes back under new identifiers. The desktop
    // keeps them bound (the user's choice of keys stays with the name) and is not asked again; while down,
    // an activation runs nothing.
    backend->release(3);
    backend->release(4);
    // The same name and chord under a new id: bindCount stays 2 until the chord changes below.
    EXPECT_TRUE(backend->grab(5, controlAltK, {documents, QStringLiteral("Open the menu of Documents")}));
    // The signals come in order: the first finds its name down.
    m_portal->press(QStringLiteral("toggleMenu"), true);
    m_portal->press(documents, true);
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 3; }));
    // By the time three events have come, the toggleMenu activation, sent first, has been dropped
    // while its name was down.
    EXPECT_EQ(events.back(), (std::pair<std::uint32_t, bool>{5, true}));
    EXPECT_TRUE(
        backend->grab(6, superSpace, {QStringLiteral("toggleMenu"), QStringLiteral("Open the menu")}));
    // The new id shows the trigger the desktop assigned before, with no new bind.
    EXPECT_EQ(backend->assignedTrigger(5), QStringLiteral("Desktop CTRL+ALT+k"));

    // A new chord for one name replaces it under the same id; a cleared one is unbound: one bind each.
    EXPECT_TRUE(backend->grab(6, HotKeyChord{65, HotKeyChord::controlMask},
                              {QStringLiteral("toggleMenu"), QStringLiteral("Open the menu")}));
    // Keycode 65 with control alone binds as "CTRL+space"; the name stays the same.
    ASSERT_TRUE(processEventsUntil([&] { return m_portal->bindCount() == 3; }));
    EXPECT_EQ(m_portal->boundShortcuts(),
              (Bound{{documents, QStringLiteral("CTRL+ALT+k")},
                     {QStringLiteral("toggleMenu"), QStringLiteral("CTRL+space")}}));
    backend->release(5);
    // Releasing id 5 alone does not unbind; forget sends a fourth bind without the name.
    backend->forget(documents);
    ASSERT_TRUE(processEventsUntil([&] { return m_portal->bindCount() == 4; }));
    EXPECT_EQ(m_portal->boundShortcuts(),
              (Bound{{QStringLiteral("toggleMenu"), QStringLiteral("CTRL+space")}}));

    // Before a relaunch the session is closed, and waited for.
    const QString session = m_portal->currentSession();
    backend->releaseAll();
    // Checked straight away, with no event loop between: releaseAll has waited for the Close, and
    // no further bind was sent.
    EXPECT_EQ(m_portal->closedSessions(), QStringList{session});
    EXPECT_FALSE(backend->hasSession());
    EXPECT_EQ(m_portal->bindCount(), 4);
}

TEST_F(HotKeyPortalBackendTest, TellsWhenTheDesktopAssignsOrTheUserChangesTheKeys) {
    servePortal();
    auto backend = HotKeyPortalBackend::create(m_application);
    ASSERT_NE(backend, nullptr);
    int told = 0;
    backend->setAssignedTriggersObserver([&] { ++told; });
    const HotKeyChord controlAltK{45, HotKeyChord::controlMask | HotKeyChord::altMask};
    EXPECT_TRUE(
        backend->grab(1, controlAltK, {QStringLiteral("toggleMenu"), QStringLiteral("Open the menu")}));
    // The first assignment, from the bind's Response, tells the observer once.
    ASSERT_TRUE(processEventsUntil([&] { return told == 1; }));
    EXPECT_EQ(backend->assignedTrigger(1), QStringLiteral("Desktop CTRL+ALT+k"));

    m_portal->changeTrigger(QStringLiteral("toggleMenu"), QStringLiteral("Super+J"));
    ASSERT_TRUE(processEventsUntil([&] { return told == 2; }));
    EXPECT_EQ(backend->assignedTrigger(1), QStringLiteral("Super+J"));
    // The same keys again, or a name this application never bound, change nothing.
    m_portal->changeTrigger(QStringLiteral("toggleMenu"), QStringLiteral("Super+J"));
    m_portal->changeTrigger(QStringLiteral("unknown"), QStringLiteral("Super+K"));
    m_portal->changeTrigger(QStringLiteral("toggleMenu"), QStringLiteral("Super+L"));
    // Of the three signals only the last changes a trigger; had a repeat been counted, told would
    // reach 3 with the trigger still "Super+J".
    ASSERT_TRUE(processEventsUntil([&] { return told == 3; }));
    EXPECT_EQ(backend->assignedTrigger(1), QStringLiteral("Super+L"));
}
