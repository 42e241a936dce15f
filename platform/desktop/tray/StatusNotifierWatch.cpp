/*
 * Keeps one shared object per bus that follows which process owns the watcher's name and whether
 * that watcher reports a registered host. The constructor subscribes to owner changes, to the
 * host-registered and host-unregistered signals and to dropped items, then asks the bus daemon for
 * the current owner and reads the host flag without waiting. Each change of owner clears the flag,
 * emits watcherChanged and reads the flag again. A reply that arrives after the owner has changed
 * is ignored.
 */
#include "platform/desktop/tray/StatusNotifierWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <map>

namespace kestrova::platform::desktop {

namespace {

// Keyed by bus address. The pointers are weak, so a watch lives only while items hold it, and
// forBus builds a fresh one after that.
std::map<QString, std::weak_ptr<StatusNotifierWatch>> &watches() {
    static std::map<QString, std::weak_ptr<StatusNotifierWatch>> byAddress;
    return byAddress;
}

const QString watcherService() {
    return QString::fromLatin1(StatusNotifierItem::kWatcherService);
}

} // namespace

std::shared_ptr<StatusNotifierWatch> StatusNotifierWatch::forBus(const StatusNotifierBus &bus) {
    // operator[] inserts an empty weak pointer for an unseen address, and lock() turns that into
    // null. Entries are never erased.
    auto &known = watches()[bus.address];
    if (auto watch = known.lock())
        return watch;
    auto watch = std::make_shared<StatusNotifierWatch>(bus);
    known = watch;
    return watch;
}

StatusNotifierWatch::StatusNotifierWatch(const StatusNotifierBus &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus) {
    QDBusConnection connection = m_bus.connect();
    // With no connection nothing is subscribed and m_watcherOwner stays empty, so hasWatcher stays
    // false for this watch's whole life.
    if (!connection.isConnected())
        return;
    m_serviceWatcher =
        new QDBusServiceWatcher(watcherService(), connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        connection.connect(watcherService(), QString::fromLatin1(StatusNotifierItem::kWatcherPath),
                           watcherService(), QString::fromLatin1(signal), this, SLOT(hostsChanged()));
    // Forwarded straight to this watch's own itemUnregistered signal, with the watcher's name for
    // the item.
    connection.connect(watcherService(), QString::fromLatin1(StatusNotifierItem::kWatcherPath),
                       watcherService(), QStringLiteral("StatusNotifierItemUnregistered"), this,
                       SIGNAL(itemUnregistered(QString)));
    // Asked of the bus itself, never of the watcher: the answer cannot wait on a busy panel.
    if (const auto *bus = connection.interface()) {
        const QDBusReply<QString> owner = bus->serviceOwner(watcherService());
        if (owner.isValid())
            m_watcherOwner = owner.value();
    }
    if (hasWatcher())
        readHostRegistered();
}

StatusNotifierWatch::~StatusNotifierWatch() = default;

void StatusNotifierWatch::ownerChanged(const QString &newOwner) {
    if (newOwner == m_watcherOwner)
        return;
    // The flag is cleared before watcherChanged is emitted, so listeners see no host until the new
    // owner's reply comes.
    m_watcherOwner = newOwner;
    setHostRegistered(false);
    Q_EMIT watcherChanged();
    if (hasWatcher())
        readHostRegistered();
}

void StatusNotifierWatch::hostsChanged() {
    if (hasWatcher())
        readHostRegistered();
}

void StatusNotifierWatch::readHostRegistered() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        watcherService(), QString::fromLatin1(StatusNotifierItem::kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << watcherService() << QStringLiteral("IsStatusNotifierHostRegistered");
    // Not waited for: the watcher may live in a process that is waiting on us.
    auto *pending = new QDBusPendingCallWatcher(m_bus.connect().asyncCall(message), this);
    // The owner at sending time ties the reply to the watcher that was asked.
    const QString owner = m_watcherOwner;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An answer from a watcher that has gone since says nothing about the one there now.
        if (owner != m_watcherOwner)
            return;
        // A failed call, or a value that does not convert to true, counts as no host.
        setHostRegistered(reply.isValid() && reply.value().variant().toBool());
    });
}

void StatusNotifierWatch::setHostRegistered(bool isRegistered) {
    // Emits only on a real change, so repeated identical answers stay quiet.
    if (isRegistered == m_isHostRegistered)
        return;
    m_isHostRegistered = isRegistered;
    Q_EMIT hostRegisteredChanged();
}

} // namespace kestrova::platform::desktop
