/*
 * Keeps a private xcb connection with a hidden input-only window, so the application can own the
 * CLIPBOARD selection and send startup-notification messages. offerClipboard fills a table of
 * answers keyed by target atom, stamps ownership with a server time, and then takes the selection.
 * A socket notifier drives readEvents, which first handles events held back by serverTime and then
 * polls the rest. Selection requests are answered from that table, and a selection clear empties
 * it. All of this state lives in one Connection, which the object owns.
 */
#include "platform/desktop/session/SessionXServer.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace kestrova::platform::desktop {
namespace {

// xcb hands out replies and events from malloc, so they are released with free.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// What is sent for a target: the property's type and its bytes.
struct Answer {
    // XCB_NONE until set; answers in offered always carry the atom they are sent as.
    xcb_atom_t type = XCB_NONE;
    QByteArray bytes;
};

// A value of a startup-notification message, quoted as the protocol reads it.
QByteArray quoted(const QString &value) {
    QByteArray text = value.toUtf8();
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

bool isRepresentableInLatin1(const QString &text) {
    // Empty text passes. Each passing character becomes one byte under toLatin1.
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character.unicode() < 256; });
}

} // namespace

// Owns every xcb resource of the object. The destructor frees held events before it disconnects.
struct SessionXServer::Connection {
    ~Connection() {
        for (xcb_generic_event_t *event : held)
            std::free(event);
        if (x)
            xcb_disconnect(x);
    }

    xcb_connection_t *x = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t window = XCB_NONE;
    // Caches lookups by name, failed ones too as XCB_NONE, so a name costs one round trip at most.
    QHash<QByteArray, xcb_atom_t> atoms;
    // Target atom to the type and bytes sent for it; empty whenever the clipboard is not ours.
    QHash<xcb_atom_t, Answer> offered;
    // Server time at which the selection was taken. answerRequest uses it to refuse requests aimed
    // at an earlier owner.
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    bool owns = false;
    // Events that came while we waited for the server's time, handled on the next turn.
    std::vector<xcb_generic_event_t *> held;
};

// Connects at most once per QCoreApplication: a failed try is not repeated, but a later
// application instance tries again. The QPointer turns null once the application deletes its
// child.
SessionXServer *SessionXServer::forSession() {
    static QPointer<SessionXServer> server;
    static QCoreApplication *triedWith = nullptr;
    if (server || !qApp || triedWith == qApp)
        return server;
    // Recorded before connecting, so a failure below also counts as the try.
    triedWith = qApp;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return nullptr;
    auto connected = connectTo(display);
    if (!connected)
        return nullptr;
    // Ends with the application, while its event loop's notifiers still can.
    connected->setParent(qApp);
    server = connected.release();
    return server;
}

std::unique_ptr<SessionXServer> SessionXServer::connectTo(const QByteArray &displayName) {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    // xcb fills screenNumber from the display name, for example 1 for ":0.1".
    connection->x = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection->x))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->x));
    // A number past the last screen stops at the last one, since rem > 1 keeps data valid.
    for (int index = 0; index < screenNumber && screens.rem > 1; ++index)
        xcb_screen_next(&screens);
    connection->root = screens.data->root;
    // Never shown: it owns the selection, hears its requests and signs our messages.
    connection->window = xcb_generate_id(connection->x);
    // Lets serverTime hear the PropertyNotify of its own append.
    const std::array<std::uint32_t, 1> values{XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection->x, 0, connection->window, connection->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values.data());
    xcb_flush(connection->x);
    // The constructor is private, so make_unique cannot build the object here.
    return std::unique_ptr<SessionXServer>(new SessionXServer(std::move(connection)));
}

SessionXServer::SessionXServer(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
    , m_notifier(new QSocketNotifier(xcb_get_file_descriptor(m_connection->x), QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionXServer::readEvents);
}

SessionXServer::~SessionXServer() = default;

unsigned int SessionXServer::atom(const QByteArray &name) {
    if (const auto known = m_connection->atoms.constFind(name); known != m_connection->atoms.cend())
        return *known;
    // only_if_exists is 0, so the server creates an atom it does not know yet.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection->x, xcb_intern_atom(m_connection->x, 0, name.size(), name.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    m_connection->atoms.insert(name, value);
    return value;
}

// Blocks until the notify arrives. Any other event met on the way is held in order for readEvents.
// Returns XCB_CURRENT_TIME if the connection fails first.
unsigned int SessionXServer::serverTime() {
    // Selections go by the server's time, which only an event tells: that of an empty append to our window.
    xcb_connection_t *x = m_connection->x;
    xcb_change_property(x, XCB_PROP_MODE_APPEND, m_connection->window, atom("_KESTROVA_TIME"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(x);
    while (xcb_generic_event_t *event = xcb_wait_for_event(x)) {
        const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
        // 0x7f strips the bit that marks events sent by clients.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == m_connection->window) {
            const xcb_timestamp_t time = change->time;
            std::free(event);
            return time;
        }
        m_connection->held.push_back(event);
    }
    return XCB_CURRENT_TIME;
}

bool SessionXServer::offerClipboard(Formats formats) {
    Connection &connection = *m_connection;
    // The old offer is dropped even if taking the selection fails below.
    connection.offered.clear();
    // For example, "text/plain;charset=utf-8" alone with "héllo" is offered as UTF8_STRING, TEXT,
    // Latin-1 STRING, text/plain and under its own MIME name. The aliases copy the bytes before
    // the move further down.
    for (auto &[type, bytes] : formats) {
        if (type == QLatin1String("text/plain;charset=utf-8")) {
            // X clients ask for text by X's own names as well.
            const QString text = QString::fromUtf8(bytes);
            const xcb_atom_t utf8 = atom("UTF8_STRING");
            connection.offered.insert(utf8, {utf8, bytes});
            connection.offered.insert(atom("TEXT"), {utf8, bytes});
            if (isRepresentableInLatin1(text))
                connection.offered.insert(XCB_ATOM_STRING, {XCB_ATOM_STRING, text.toLatin1()});
            if (!std::any_of(formats.begin(), formats.end(),
                             [](const auto &format) { return format.first == QLatin1String("text/plain"); }))
                connection.offered.insert(atom("text/plain"), {atom("text/plain"), bytes});
        }
        // Every format is offered under its own MIME name as well. A later format whose atom
        // matches an earlier one replaces it in the hash.
        const xcb_atom_t target = atom(type.toUtf8());
        connection.offered.insert(target, {target, std::move(bytes)});
    }
    connection.ownedSince = serverTime();
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    xcb_set_selection_owner(connection.x, connection.window, clipboard, connection.ownedSince);
    // SetSelectionOwner has no reply, and a client holding the selection with a later time keeps
    // it, so ownership is asked back.
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection.x, xcb_get_selection_owner(connection.x, clipboard), nullptr));
    connection.owns = owner && owner->owner == connection.window;
    if (!connection.owns)
        connection.offered.clear();
    // Requests may have been read while we waited for the answers.
    QTimer::singleShot(0, this, &SessionXServer::readEvents);
    return connection.owns;
}

bool SessionXServer::ownsClipboard() const {
    return m_connection->owns;
}

void SessionXServer::endStartup(const QString &id) {
    // As the startup-notification protocol carries a message: 20 bytes at a time, the first marked as the
    // beginning, to the root window, ending with a NUL.
    const QByteArray message = "remove: ID=" + quoted(id) + '\0';
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        // Zeroed, so the bytes after the last chunk's data are NUL.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = m_connection->window;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    std::min<qsizetype>(20, message.size() - offset));
        xcb_send_event(m_connection->x, 0, m_connection->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection->x);
}

void SessionXServer::readEvents() {
    // held is emptied before handling, in arrival order, so nothing in it is handled twice.
    for (xcb_generic_event_t *event : std::exchange(m_connection->held, {})) {
        handle(event);
        std::free(event);
    }
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection->x)) {
        handle(event);
        std::free(event);
    }
    // Once the connection has failed, polling yields nothing. Disabling the notifier stops
    // wake-ups from the dead socket.
    if (xcb_connection_has_error(m_connection->x)) {
        // The server ended: nothing is ours any more, and nothing more will come.
        m_notifier->setEnabled(false);
        m_connection->owns = false;
        m_connection->offered.clear();
    }
}

void SessionXServer::handle(void *event) {
    const auto *generic = static_cast<xcb_generic_event_t *>(event);
    switch (generic->response_type & 0x7f) {
    case XCB_SELECTION_REQUEST:
        answerRequest(event);
        break;
    case XCB_SELECTION_CLEAR: {
        const auto *clear = static_cast<xcb_selection_clear_event_t *>(event);
        // Only a clear of our own CLIPBOARD ownership drops the offer.
        if (clear->selection == atom("CLIPBOARD") && clear->owner == m_connection->window) {
            m_connection->owns = false;
            m_connection->offered.clear();
        }
        break;
    }
    default:
        break;
    }
}

// Every request gets a SelectionNotify back; its property is XCB_NONE when the request was
// refused.
void SessionXServer::answerRequest(const void *event) {
    const auto *request = static_cast<const xcb_selection_request_event_t *>(event);
    Connection &connection = *m_connection;
    xcb_connection_t *x = connection.x;
    // Clients of before the ICCCM name no property: the target is the property then.
    const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    bool answered = false;
    // A request stamped before ownedSince asks about an earlier owner and is refused.
    const bool isOurs = connection.owns && request->owner == connection.window &&
                        request->selection == atom("CLIPBOARD") &&
                        (request->time == XCB_CURRENT_TIME || request->time >= connection.ownedSince);
    if (isOurs && request->target == atom("TARGETS")) {
        // TARGETS and TIMESTAMP come first, then the offered targets in hash order.
        std::vector<xcb_atom_t> targets{atom("TARGETS"), atom("TIMESTAMP")};
        for (auto target = connection.offered.cbegin(); target != connection.offered.cend(); ++target)
            targets.push_back(target.key());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(targets.size()), targets.data());
        answered = true;
    } else if (isOurs && request->target == atom("TIMESTAMP")) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &connection.ownedSince);
        answered = true;
    } else if (const auto answer = connection.offered.constFind(request->target);
               isOurs && answer != connection.offered.cend()) {
        // Data larger than one request would need the incremental transfer, which clipboards of paths and
        // links never come near: refused rather than cut short.
        const qsizetype room = qsizetype(xcb_get_maximum_request_length(x)) * 4 - 64;
        if (answer->bytes.size() <= room) {
            xcb_change_property(x, XCB_PROP_MODE_REPLACE, request->requestor, property, answer->type, 8,
                                static_cast<std::uint32_t>(answer->bytes.size()), answer->bytes.constData());
            answered = true;
        }
    }
    // Sent as a whole event of 32 bytes, whatever the structure's own size.
    std::array<char, 32> buffer{};
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    // Echoes the request's time and atoms so the requestor can match the notify to its request.
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = answered ? property : xcb_atom_t(XCB_NONE);
    std::memcpy(buffer.data(), &notify, sizeof notify);
    // With an empty event mask, the event goes to the client that created the requestor window.
    xcb_send_event(x, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer.data());
    xcb_flush(x);
}

} // namespace kestrova::platform::desktop
