/*
 * Stands in for a tray's StatusNotifierWatcher on a private bus. start() opens a freshly named
 * connection, exports the watcher adaptor and claims the watcher name, and stop() undoes this.
 * Items register through the adaptor and are listed, and a service watcher removes each one whose
 * owner leaves the bus. Item and menu signals are recorded for counting. Other methods call items
 * and spin the event loop until a reply arrives or five seconds pass; they give empty results
 * while m_connection is unset, which lasts until start() fully succeeds.
 */
#include "platform/testing/StatusNotifierHost.h"

#include "platform/testing/EventLoop.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

namespace kestrova::testing {

using platform::desktop::StatusNotifierItem;
using platform::desktop::StatusNotifierPixmaps;
using platform::desktop::StatusNotifierToolTip;

// The watcher's face on the bus.
class StatusNotifierWatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // The getters below read the host's fields directly, so the bus properties follow every
    // change.
    StatusNotifierWatcherAdaptor(QObject *object, StatusNotifierHost *host)
        : QDBusAbstractAdaptor(object)
        , m_host(host) {}

    QStringList registeredItems() const { return m_host->m_registered; }
    bool isHostRegistered() const { return m_host->m_isHostRegistered; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message) {
        // While refusals remain, each registration gets a failure reply but still raises
        // registrationCount. Without a connection no refusal can be sent, so the item registers.
        if (m_host->m_refusals > 0 && m_host->m_connection) {
            --m_host->m_refusals;
            ++m_host->m_registrationCount;
            // Delaying the reply stops QtDBus from sending its own empty reply, so the caller sees
            // only the error.
            message.setDelayedReply(true);
            m_host->m_connection->send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("The watcher is not ready.")));
            return;
        }
        // message.service() is the caller's unique connection name, used when the item registers
        // by path.
        m_host->registerItem(service, message.service());
    }
    // Ignored; IsStatusNotifierHostRegistered changes only through start() and
    // setHostRegistered().
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    StatusNotifierHost *m_host;
};

namespace {

QString itemInterface() {
    return QString::fromLatin1(StatusNotifierItem::kItemInterface);
}

} // namespace

StatusNotifierHost::StatusNotifierHost(QString busAddress, QObject *parent)
    : QObject(parent)
    , m_busAddress(std::move(busAddress)) {}

StatusNotifierHost::~StatusNotifierHost() {
    stop();
}

bool StatusNotifierHost::start(bool hostRegistered) {
    // The counter gives each start a name no earlier connection used, since connectToBus with a
    // name already in use returns that connection.
    static int starts = 0;
    stop();
    m_isHostRegistered = hostRegistered;
    m_connectionName = QStringLiteral("kestrova-test-status-notifier-host-%1").arg(++starts);
    QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!connection.isConnected())
        return false;
    m_watcherObject = new QObject(this);
    m_adaptor = new StatusNotifierWatcherAdaptor(m_watcherObject, this);
    // An empty service name watches nothing until registerItem adds each item's name.
    m_itemWatcher =
        new QDBusServiceWatcher(QString(), connection, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_itemWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &service) {
        m_registered.removeAll(service);
        m_itemWatcher->removeWatchedService(service);
        Q_EMIT m_adaptor->StatusNotifierItemUnregistered(service);
    });
    // Matches these signals from any sender at the item path; itemSignal records them.
    for (const char *name : {"NewTitle", "NewIcon", "NewToolTip", "NewStatus"})
        connection.connect(QString(), QString::fromLatin1(StatusNotifierItem::kItemPath), itemInterface(),
                           QString::fromLatin1(name), this, SLOT(itemSignal(QDBusMessage)));
    // An item that cannot place its menu itself asks the host to show the exported one.
    connection.connect(QString(), QString::fromLatin1(StatusNotifierItem::kMenuPath),
                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("ItemActivationRequested"),
                       this, SLOT(itemSignal(QDBusMessage)));
    // On failure m_connection stays unset, so outgoing calls give empty results.
    if (!connection.registerObject(QString::fromLatin1(StatusNotifierItem::kWatcherPath), m_watcherObject,
                                   QDBusConnection::ExportAdaptors) ||
        !connection.registerService(QString::fromLatin1(StatusNotifierItem::kWatcherService)))
        return false;
    m_connection = connection;
    m_registrationCount = 0;
    return true;
}

void StatusNotifierHost::stop() {
    m_registered.clear();
    // Deleting the watcher object also deletes the adaptor, its Qt child, so m_adaptor is only
    // cleared.
    delete std::exchange(m_itemWatcher, nullptr);
    delete std::exchange(m_watcherObject, nullptr);
    m_adaptor = nullptr;
    if (!m_connection)
        return;
    m_connection->unregisterService(QString::fromLatin1(StatusNotifierItem::kWatcherService));
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void StatusNotifierHost::setHostRegistered(bool isRegistered) {
    m_isHostRegistered = isRegistered;
    // Before start() or after stop() only the flag changes.
    if (!m_adaptor)
        return;
    if (isRegistered)
        Q_EMIT m_adaptor->StatusNotifierHostRegistered();
    else
        Q_EMIT m_adaptor->StatusNotifierHostUnregistered();
}

void StatusNotifierHost::dropItem(const QString &service) {
    // Does nothing before start() or for a service that is not listed; otherwise it acts as if the
    // item had left the bus.
    if (!m_adaptor || !m_registered.removeAll(service))
        return;
    m_itemWatcher->removeWatchedService(service);
    Q_EMIT m_adaptor->StatusNotifierItemUnregistered(service);
}

// Unlike dropItem, emits no Unregistered signal.
void StatusNotifierHost::forgetItem(const QString &service) {
    if (m_registered.removeAll(service))
        m_itemWatcher->removeWatchedService(service);
}

void StatusNotifierHost::registerItem(const QString &givenService, const QString &sender) {
    // An item that gives its object path is known by its connection.
    const QString service = givenService.startsWith(u'/') ? sender : givenService;
    // Counted before the duplicate check, so a repeat registration raises the count without being
    // listed or announced again.
    ++m_registrationCount;
    if (m_registered.contains(service))
        return;
    m_registered.append(service);
    m_itemWatcher->addWatchedService(service);
    Q_EMIT m_adaptor->StatusNotifierItemRegistered(service);
    // A panel reads a new item at once, its id first; what it reads is not waited for here.
    if (m_readsNewItems && m_connection) {
        QDBusMessage read = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(StatusNotifierItem::kItemPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        read << itemInterface() << QStringLiteral("Id");
        m_connection->asyncCall(read);
    }
}

void StatusNotifierHost::itemSignal(const QDBusMessage &message) {
    // Kept in arrival order until clearSignals(); signalCount() filters them by sender and member.
    m_signals.push_back({message.service(), message.member(), message.arguments()});
}

std::optional<QDBusMessage> StatusNotifierHost::callAndWait(const QDBusMessage &message) {
    if (!m_connection)
        return std::nullopt;
    QDBusPendingCall call = m_connection->asyncCall(message, 5000);
    // A failed wait and an error reply both give nullopt.
    if (!processEventsUntil([&] { return call.isFinished(); }) || call.isError())
        return std::nullopt;
    return call.reply();
}

QVariantMap StatusNotifierHost::properties(const QString &service) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(StatusNotifierItem::kItemPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << itemInterface();
    const auto reply = callAndWait(message);
    if (!reply || reply->arguments().isEmpty())
        return {};
    QVariantMap map;
    // GetAll's a{sv} arrives as a QDBusArgument and is demarshalled into the map.
    reply->arguments().first().value<QDBusArgument>() >> map;
    return map;
}

StatusNotifierPixmaps StatusNotifierHost::iconPixmaps(const QString &service) {
    StatusNotifierPixmaps pixmaps;
    const QVariant value = properties(service).value(QStringLiteral("IconPixmap"));
    // A missing property gives an invalid variant that cannot convert, so the pixmaps stay empty.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> pixmaps;
    return pixmaps;
}

std::optional<StatusNotifierToolTip> StatusNotifierHost::toolTip(const QString &service) {
    const QVariant value = properties(service).value(QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    StatusNotifierToolTip toolTip;
    value.value<QDBusArgument>() >> toolTip;
    return toolTip;
}

bool StatusNotifierHost::click(const QString &service, const QString &method, int x, int y) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(StatusNotifierItem::kItemPath), itemInterface(), method);
    message << x << y;
    const auto reply = callAndWait(message);
    // Error replies are already nullopt from callAndWait, so this checks only that the reply is a
    // method return.
    return reply && reply->type() == QDBusMessage::ReplyMessage;
}

std::optional<QDBusMessage> StatusNotifierHost::call(const QString &service, const QString &path,
                                                     const QString &interface, const QString &method,
                                                     const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return callAndWait(message);
}

std::vector<std::optional<QDBusMessage>>
StatusNotifierHost::callTogether(const QString &service, const QString &path, const QString &interface,
                                 const std::vector<std::pair<QString, QVariantList>> &calls) {
    // One slot per call, in order, each left nullopt unless its call succeeds; without a
    // connection all stay empty.
    std::vector<std::optional<QDBusMessage>> replies(calls.size());
    if (!m_connection)
        return replies;
    std::vector<QDBusPendingCall> pending;
    for (const auto &[method, arguments] : calls) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // Every call is sent before any is awaited, so the item receives them back to back.
        pending.push_back(m_connection->asyncCall(message, 5000));
    }
    // The wait's result is ignored: a call still unfinished when it returns keeps nullopt.
    processEventsUntil([&] {
        return std::all_of(pending.begin(), pending.end(),
                           [](const auto &call) { return call.isFinished(); });
    });
    for (std::size_t index = 0; index < pending.size(); ++index) {
        if (pending[index].isFinished() && !pending[index].isError())
            replies[index] = pending[index].reply();
    }
    return replies;
}

bool StatusNotifierHost::hasOwner(const QString &name) const {
    // Asks the bus daemon, blocking; false without a connection.
    return m_connection && m_connection->interface()->isServiceRegistered(name).value();
}

QString StatusNotifierHost::ownerOf(const QString &service) const {
    return m_connection ? m_connection->interface()->serviceOwner(service).value() : QString();
}

void StatusNotifierHost::clearSignals() {
    m_signals.clear();
}

int StatusNotifierHost::signalCount(const QString &sender, const QString &name) const {
    return int(std::count_if(m_signals.begin(), m_signals.end(), [&](const ItemSignal &signal) {
        return signal.sender == sender && signal.name == name;
    }));
}

} // namespace kestrova::testing

#include "StatusNotifierHost.moc"
