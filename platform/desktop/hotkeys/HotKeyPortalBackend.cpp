/*
 * Drives the desktop portal's GlobalShortcuts interface over D-Bus. create() probes the interface,
 * and the constructor subscribes to its signals and asks for a session. Each grab() or forget()
 * edits the wanted set by label name and queues a bind for the next turn. Every portal call goes
 * through request(), which subscribes to the request object's Response before calling, so answers
 * reach sessionCreated and shortcutsBound. Bind answers and ShortcutsChanged fill m_assigned, and
 * Activated and Deactivated signals are mapped back to identifiers through m_grabs.
 */
#include "HotKeyPortalBackend.h"

#include "platform/desktop/dbusmenu/DBusStructure_p.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

namespace {

// One shortcut as the portal takes and gives it: an id and its properties.
struct PortalShortcut {
    QString id;
    // Keys used here: description and preferred_trigger when binding, trigger_description in the
    // desktop's answers.
    QVariantMap properties;
};

} // namespace

// Outside any namespace, as the macro requires, so the type can be held in a QVariant and
// registered for D-Bus.
Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Defined in PortalShortcut's own namespace so that argument-dependent lookup finds them when a
// QList<PortalShortcut> is streamed as the portal's a(sa{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut) {
    return kestrova::platform::desktop::writeStructure(argument, shortcut.id, shortcut.properties);
}
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut) {
    return kestrova::platform::desktop::readStructure(argument, shortcut.id, shortcut.properties);
}

} // namespace

namespace kestrova::platform::desktop {

namespace {

Q_LOGGING_CATEGORY(lcPortal, "kestrova.hotkeys", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// A function-local static makes the registration happen once per process. The list type is
// registered too, since lists are what cross the bus.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

std::unique_ptr<HotKeyPortalBackend> HotKeyPortalBackend::create(QDBusConnection connection) {
    if (!connection.isConnected())
        return nullptr;
    registerTypes();
    // A portal without a backend for global shortcuts (GNOME's) has no such interface.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kInterface, QStringLiteral("version")});
    // Blocks for up to 5 s. An error or a timeout yields null, and forSession then falls back to
    // refusing every hot key.
    const QDBusMessage reply = connection.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcPortal, "no desktop portal for global shortcuts: %s", qPrintable(reply.errorMessage()));
        return nullptr;
    }
    return std::unique_ptr<HotKeyPortalBackend>(new HotKeyPortalBackend(std::move(connection)));
}

HotKeyPortalBackend::HotKeyPortalBackend(QDBusConnection connection)
    : m_connection(std::move(connection)) {
    // Activated and Deactivated share one slot, which tells them apart by the signal's member
    // name.
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                         SLOT(activated(QDBusMessage)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this,
                         SLOT(activated(QDBusMessage)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                         SLOT(shortcutsChanged(QDBusMessage)));
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"), QStringLiteral("kestrova")}}},
            SLOT(sessionCreated(uint, QVariantMap)));
}

HotKeyPortalBackend::~HotKeyPortalBackend() {
    // Without the application the bus connection is being torn down: the desktop closes the session
    // when the connection goes.
    if (QCoreApplication::instance())
        releaseAll();
}

void HotKeyPortalBackend::request(const QString &method, QVariantList arguments, const char *slot) {
    // The first token is kestrova1. The request path follows from the unique bus name without its
    // colon and with dots made underscores: unique name :1.42 with token kestrova3 gives
    // .../request/1_42/kestrova3.
    const QString token = QStringLiteral("kestrova%1").arg(++m_nextToken);
    QString sender = m_connection.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_connection.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
    // The last argument must be the options map. It is taken off, given the handle_token, and put
    // back; each caller here ends its list with one.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    // The reply (the request's handle) is not read; the outcome arrives as Response on the path
    // subscribed above.
    m_connection.asyncCall(call);
}

void HotKeyPortalBackend::sessionCreated(uint code, const QVariantMap &results) {
    if (!m_session.isEmpty())
        return;
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle may arrive as an object path or as a plain string, and either is read as its path
    // text.
    m_session =
        handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    // A nonzero code or a missing handle marks the backend refused, so offersGlobalShortcuts turns
    // false and the availability observer is told.
    if (code != 0 || m_session.isEmpty()) {
        m_session.clear();
        qCInfo(lcPortal, "the desktop portal did not open a shortcut session (response %u)", code);
        m_isRefused = true;
        availabilityChanged();
        return;
    }
    // Grabs made before the session existed are bound now, since bind did nothing without one.
    bind();
}

void HotKeyPortalBackend::queueBind() {
    if (m_isBindQueued)
        return;
    m_isBindQueued = true;
    // The timer has this object as its context, so the bind is dropped if the backend is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        m_isBindQueued = false;
        bind();
    });
}

void HotKeyPortalBackend::bind() {
    // Nothing is sent without a session, or when the desktop was already sent exactly this set.
    if (m_session.isEmpty() || m_wanted == m_bound)
        return;
    QList<PortalShortcut> shortcuts;
    // Every call sends the whole wanted set, each shortcut under its label name.
    for (const auto &[name, bound] : m_wanted) {
        shortcuts.append({name,
                          {{QStringLiteral("description"), bound.description},
                           {QStringLiteral("preferred_trigger"), bound.trigger}}});
    }
    // m_bound records what was sent, not what the desktop accepted, so a refused set is not sent
    // again until it changes.
    m_bound = m_wanted;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap()},
            SLOT(shortcutsBound(uint, QVariantMap)));
}

void HotKeyPortalBackend::shortcutsBound(uint code, const QVariantMap &results) {
    if (code != 0) {
        qCInfo(lcPortal, "the desktop did not bind the shortcuts (response %u)", code);
        return;
    }
    readAssigned(results.value(QStringLiteral("shortcuts")));
}

void HotKeyPortalBackend::readAssigned(const QVariant &value) {
    QList<PortalShortcut> shortcuts;
    // Shortcuts arrive either still marshalled as a QDBusArgument (inside the results map or a
    // signal) or already converted to the registered list type.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> shortcuts;
    else
        shortcuts = value.value<QList<PortalShortcut>>();
    bool changed = false;
    for (const PortalShortcut &shortcut : shortcuts) {
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // Skipped: names no longer wanted, shortcuts without trigger text, and unchanged text, so
        // the observer hears only real changes.
        if (!m_wanted.contains(shortcut.id) || trigger.isEmpty() || m_assigned[shortcut.id] == trigger)
            continue;
        m_assigned[shortcut.id] = trigger;
        changed = true;
    }
    if (changed)
        assignedTriggersChanged();
}

void HotKeyPortalBackend::shortcutsChanged(const QDBusMessage &signal) {
    // (o session, a(sa{sv}) shortcuts): the user chose other keys in the desktop's settings.
    const QList<QVariant> arguments = signal.arguments();
    // Signals of other sessions, or with too few arguments, are ignored. Once m_session is
    // cleared, no signal matches.
    if (arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    readAssigned(arguments.at(1));
}

bool HotKeyPortalBackend::grab(std::uint32_t id, HotKeyChord chord, const HotKeyLabel &label) {
    const QString trigger = triggerText(chord);
    // A key with no name in the us keymap cannot be offered, so the grab fails with nothing
    // stored.
    if (trigger.isEmpty())
        return false;
    HotKeyLabel named = label;
    // An unnamed label uses the identifier's digits: id 7 becomes shortcut "7". A missing
    // description falls back to the name.
    if (named.name.isEmpty())
        named.name = QString::number(id);
    const Bound wanted{trigger, named.description.isEmpty() ? named.name : named.description};
    // The identifier takes the label even when the binding is unchanged, so activations of that
    // name reach it again after a release.
    m_grabs[id] = named;
    const auto found = m_wanted.find(named.name);
    if (found != m_wanted.end() && found->second == wanted)
        return true;
    m_wanted[named.name] = wanted;
    // A new trigger drops the keys assigned before, so assignedTrigger gives nothing until the
    // desktop answers the next bind.
    m_assigned.erase(named.name);
    queueBind();
    // True before the desktop has bound anything; a later refused bind is only logged.
    return true;
}

void HotKeyPortalBackend::release(std::uint32_t id) {
    // m_wanted is untouched, so no bind follows and the desktop keeps its keys for the name.
    m_grabs.erase(id);
}

void HotKeyPortalBackend::forget(const QString &name) {
    // A name still used by a live identifier is kept.
    for (const auto &[id, label] : m_grabs) {
        if (label.name == name)
            return;
    }
    // An unknown name changes nothing and queues no bind.
    if (m_wanted.erase(name) == 0)
        return;
    m_assigned.erase(name);
    queueBind();
}

void HotKeyPortalBackend::releaseAll() {
    // The maps are cleared even when there is no session to close.
    m_grabs.clear();
    m_wanted.clear();
    m_bound.clear();
    m_assigned.clear();
    if (m_session.isEmpty())
        return;
    // Waited for: the next instance opens its own session as soon as this returns.
    m_connection.call(QDBusMessage::createMethodCall(kService, m_session,
                                                     QStringLiteral("org.freedesktop.portal.Session"),
                                                     QStringLiteral("Close")),
                      QDBus::Block, 2000);
    // Cleared after the call whether or not Close succeeded within 2 s.
    m_session.clear();
}

std::optional<QString> HotKeyPortalBackend::assignedTrigger(std::uint32_t id) const {
    const auto grab = m_grabs.find(id);
    if (grab == m_grabs.end())
        return std::nullopt;
    // The identifier's label name, then the keys the desktop reported under it. Nothing for an
    // unknown id or before the desktop has answered.
    const auto found = m_assigned.find(grab->second.name);
    return found == m_assigned.end() ? std::nullopt : std::optional(found->second);
}

void HotKeyPortalBackend::activated(const QDBusMessage &signal) {
    // (o session, s id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    const QString name = arguments.at(1).toString();
    // m_grabs is ordered by id, so when several identifiers share the name only the lowest hears
    // it. Activated is a press, Deactivated a release.
    for (const auto &[id, label] : m_grabs) {
        if (label.name != name)
            continue;
        deliver(id, signal.member() == QStringLiteral("Activated"));
        return;
    }
}

QString HotKeyPortalBackend::triggerText(HotKeyChord chord) {
    // Key names as the "us" layout names them without modifiers: the desktop maps them to its own layout.
    static const auto keymap = [] {
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        xkb_keymap *map =
            context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (context)
            xkb_context_unref(context);
        return map;
    }();
    // Without a keymap every chord has empty text, so every grab fails.
    if (!keymap)
        return {};
    const xkb_keysym_t *syms = nullptr;
    // Level 0 of layout 0 is the unmodified symbol; the X key code serves as the xkb keycode.
    if (xkb_keymap_key_get_syms_by_level(keymap, chord.keyCode, 0, 0, &syms) < 1)
        return {};
    char name[64] = {};
    if (xkb_keysym_get_name(syms[0], name, sizeof name) <= 0)
        return {};
    QString text;
    // The order is fixed at CTRL, ALT, SHIFT, LOGO: modifiers 12 (Control 4 + Alt 8) on a key
    // named k give CTRL+ALT+k.
    if (chord.modifiers & HotKeyChord::controlMask)
        text += QStringLiteral("CTRL+");
    if (chord.modifiers & HotKeyChord::altMask)
        text += QStringLiteral("ALT+");
    if (chord.modifiers & HotKeyChord::shiftMask)
        text += QStringLiteral("SHIFT+");
    if (chord.modifiers & HotKeyChord::superMask)
        text += QStringLiteral("LOGO+");
    return text + QString::fromLatin1(name);
}

} // namespace kestrova::platform::desktop
