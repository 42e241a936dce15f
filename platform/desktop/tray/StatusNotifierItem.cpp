#include "platform/desktop/tray/StatusNotifierItem.h"
#include "platform/desktop/tray/StatusNotifierWatch.h"

#include "platform/desktop/tray/StatusNotifierItem_p.h"
#include "platform/desktop/tray/ActivationToken.h"
#include "platform/desktop/tray/PopupPlacement.h"
#include "platform/desktop/tray/StatusNotifierIcon.h"
#include "platform/desktop/dbusmenu/DBusStructure_p.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter.h"
#include "platform/values/DisplayText.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>

namespace kestrova::platform::desktop {

namespace {

Q_LOGGING_CATEGORY(lcStatusNotifier, "kestrova.platform.statusnotifier", QtInfoMsg)

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Long enough for a host to be done with the item it dropped.
constexpr std::chrono::milliseconds kRegisterAgainPause{250};

// Numbers the items of this process, for their bus names.
int nextItemNumber() {
    static std::atomic<int> number{0};
    return ++number;
}

// The items waiting to register, in the order they asked, and the one whose turn it is (see
// StatusNotifierItem::registerWithWatcher); each turn has a number of its own, so that only the first of
// the ways a turn can end (the pause after a host's reading, the longest turn, the item's removal) ends it.
struct RegistrationTurns {
    std::deque<QPointer<StatusNotifierItem>> waiting;
    StatusNotifierItem *holder = nullptr;
    bool hasHostRead = false;
    quint64 turn = 0;
};

RegistrationTurns &registrationTurns() {
    static RegistrationTurns turns;
    return turns;
}

} // namespace

QDBusConnection StatusNotifierBus::connect(const QString &name) const {
    if (address.isEmpty())
        return name.isEmpty() ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address,
                                         name.isEmpty() ? QStringLiteral("kestrova-bus-") + address : name);
}

StatusNotifierPixmap StatusNotifierPixmap::fromImage(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return pixmap;
}

QImage StatusNotifierPixmap::toImage() const {
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 4)
            line[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap) {
    return writeStructure(argument, pixmap.width, pixmap.height, pixmap.bytes);
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap) {
    return readStructure(argument, pixmap.width, pixmap.height, pixmap.bytes);
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip) {
    return writeStructure(argument, toolTip.iconName, toolTip.pixmaps, toolTip.title, toolTip.text);
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip) {
    return readStructure(argument, toolTip.iconName, toolTip.pixmaps, toolTip.title, toolTip.text);
}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
    // Answered first: the host waits for the reply, and a menu may take a moment to build.
    QTimer::singleShot(0, m_item, [item = m_item, x, y] { Q_EMIT item->activateRequested({x, y}); });
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) {
    QTimer::singleShot(0, m_item, [item = m_item, x, y] { Q_EMIT item->secondaryRequested({x, y}); });
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) {
    ContextMenu(x, y);
}

void StatusNotifierItemAdaptor::XAyatanaSecondaryActivate(uint) {
    // The click was on the icon, where the pointer still is.
    ContextMenu(QCursor::pos().x(), QCursor::pos().y());
}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &token) {
    ActivationToken::provide(token);
}

void StatusNotifierItemAdaptor::Scroll(int, const QString &) {
    // Scrolling over an icon means nothing here.
}

StatusNotifierItem::StatusNotifierItem(const StatusNotifierBus &bus, QObject *parent)
    : QObject(parent)
    , m_adaptor(new StatusNotifierItemAdaptor(this)) {
    registerTypes();
    const int number = nextItemNumber();
    // Cinnamon's status applet is handed a named icon as the path of its file, and takes a path that holds
    // "symbolic" for the name of a theme icon, which it never finds: the icon would vanish. There the
    // item sends its pixmaps alone.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    if (!desktops.contains(QLatin1String("X-Cinnamon")))
        m_icon = std::make_unique<StatusNotifierIcon>(number);
    // GNOME Shell's indicator extension watches a service name it is given while it reads the item, and
    // when the name's first sighting reaches it after the item's properties, it wipes what it read and
    // drops the item, more often the quicker the item answers (so a new try fails as often). Given the
    // object path, it reads the item by its connection and watches nothing.
    m_isGnomeShell = desktops.contains(QLatin1String("GNOME"));
    m_isXfce = desktops.contains(QLatin1String("XFCE"));
    m_connectionName = QStringLiteral("kestrova-status-notifier-item-%1").arg(number);
    QDBusConnection connection = bus.connect(m_connectionName);
    if (!connection.isConnected()) {
        qCWarning(lcStatusNotifier) << "no session bus for a status notifier item:"
                                    << connection.lastError().message();
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    const QString serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(number);
    if (!connection.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportAdaptors) ||
        !connection.registerService(serviceName)) {
        qCWarning(lcStatusNotifier) << "could not put a status notifier item on the bus:"
                                    << connection.lastError().message();
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_connection = connection;
    m_serviceName = serviceName;
    m_watch = StatusNotifierWatch::forBus(bus);
    QObject::connect(m_watch.get(), &StatusNotifierWatch::itemUnregistered, this,
                     &StatusNotifierItem::watcherDropped);
}

StatusNotifierItem::~StatusNotifierItem() {
    RegistrationTurns &turns = registrationTurns();
    std::erase(turns.waiting, this);
    if (turns.holder == this) {
        // Its timers go with it: the next item's turn comes on a later pass of the event loop.
        turns.holder = nullptr;
        if (QCoreApplication *application = QCoreApplication::instance())
            QTimer::singleShot(0, application, [turn = turns.turn] { endTurn(turn); });
    }
    // Off the connection before the connection closes.
    m_menuExporter.reset();
    if (!m_connection)
        return;
    m_connection->unregisterService(m_serviceName);
    m_connection->unregisterObject(QString::fromLatin1(kItemPath));
    // The last handle closes the connection, and the bus drops every name it held.
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool StatusNotifierItem::isConnected() const {
    return m_connection && m_connection->isConnected();
}

void StatusNotifierItem::registerWithWatcher() {
    if (!isConnected())
        return;
    RegistrationTurns &turns = registrationTurns();
    if (std::find(turns.waiting.begin(), turns.waiting.end(), this) == turns.waiting.end())
        turns.waiting.emplace_back(this);
    if (!turns.holder)
        takeNextTurn();
}

void StatusNotifierItem::takeNextTurn() {
    RegistrationTurns &turns = registrationTurns();
    while (!turns.waiting.empty()) {
        StatusNotifierItem *item = turns.waiting.front();
        turns.waiting.pop_front();
        if (!item || !item->isConnected())
            continue;
        turns.holder = item;
        turns.hasHostRead = false;
        const quint64 turn = ++turns.turn;
        QTimer::singleShot(kLongestTurn, item, [turn] { endTurn(turn); });
        item->sendRegistration();
        return;
    }
    turns.holder = nullptr;
}

void StatusNotifierItem::endTurn(quint64 turn) {
    RegistrationTurns &turns = registrationTurns();
    if (turn != turns.turn)
        return;
    // No later end of the same turn counts.
    ++turns.turn;
    takeNextTurn();
}

void StatusNotifierItem::hostRead() {
    RegistrationTurns &turns = registrationTurns();
    if (turns.holder != this || std::exchange(turns.hasHostRead, true))
        return;
    // The Xfce panel needs long enough to show the item and store what it keeps of it; another host has
    // placed the item once it has read it.
    const QByteArray watcher = watcherProgram();
    const auto pause =
        m_isXfce || watcher.contains("xfce4") ? kPauseAfterHostRead : std::chrono::milliseconds(0);
    QTimer::singleShot(pause, this, [turn = turns.turn] { endTurn(turn); });
    // The host is known by now: it is given the rows of a menu it can show.
    fitMenuToHost(watcher);
}

QByteArray StatusNotifierItem::watcherProgram() const {
    // The watcher is a panel's tray, run by the panel or by a plugin wrapper of the panel's, whatever the
    // session calls itself: its command line names it.
    const auto owner = m_connection->interface()->servicePid(QString::fromLatin1(kWatcherService));
    if (!owner.isValid())
        return {};
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(owner.value()));
    return commandLine.open(QIODevice::ReadOnly) ? commandLine.read(4096) : QByteArray();
}

void StatusNotifierItem::fitMenuToHost(const QByteArray &watcher) {
    m_fittedWatcher = watcher;
    // Read once per host, from its settings on disk; the screen is looked at again at each opening.
    m_hostRowHeight = isLxqtPanel(watcher) ? lxqtMenuRowHeight() : kQtMenuRowHeight;
    fitMenuToScreen();
}

void StatusNotifierItem::fitMenuToScreen() {
    if (!m_menuExporter)
        return;
    // The primary screen's part the panels leave, also where no window manager makes a work area of them.
    const QScreen *primary = QGuiApplication::primaryScreen();
    int height = 0;
    for (const ScreenArea &area : currentScreenAreas()) {
        if (primary && area.geometry == primary->geometry()) {
            height = area.available.height();
            break;
        }
    }
    const HostRows rows = rowsForHost(m_fittedWatcher, m_isGnomeShell, height, m_hostRowHeight);
    m_menuExporter->setMostRowsPerMenu(rows.most, rows.roomForSubmenuInPlace);
}

int StatusNotifierItem::lxqtMenuRowHeight() {
    // Measured with the panel's first-start settings, which name no font: a row in a font they name is
    // as much taller as that font's lines are than the default font's.
    const QSettings lxqt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/lxqt/lxqt.conf"),
                         QSettings::IniFormat);
    // Stored as a font's description, whose commas the settings' reader splits it at.
    const QVariant stored = lxqt.value(QStringLiteral("Qt/font"));
    const QString description = stored.typeId() == QMetaType::QStringList
                                    ? stored.toStringList().join(QLatin1Char(','))
                                    : stored.toString();
    QFont named;
    if (description.isEmpty() || !named.fromString(description))
        return kQtMenuRowHeight;
    const int taller = QFontMetrics(named).height() - QFontMetrics(QGuiApplication::font()).height();
    return std::max(kQtMenuRowHeight + taller, 1);
}

bool StatusNotifierItem::isLxqtPanel(const QByteArray &watcher) {
    return watcher.contains("lxqt-panel") ||
           qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("LXQt"));
}

StatusNotifierItem::HostRows StatusNotifierItem::rowsForHost(const QByteArray &watcher, bool isGnomeShell,
                                                             int availableHeight, int qtMenuRowHeight) {
    // GNOME Shell builds every row of a menu as a widget at once and shows no more than fit its screen,
    // with no scrolling, and opens a submenu in place; LXQt's panel lays a long menu out in columns across
    // the screen; KDE Plasma's drawing of a menu scrolls, but shown again with a thousand rows it is a
    // window 32,767 pixels tall that no longer follows the keys. Each is given the rows that fit, the last
    // of them the count of those left out (which opens the folder).
    const bool isGnome = isGnomeShell || watcher.contains("gnome-shell");
    int rowHeight = 0;
    int frame = 0;
    if (isGnome) {
        rowHeight = kGnomeShellRowHeight;
        frame = kHostMenuFrame;
    } else if (isLxqtPanel(watcher)) {
        rowHeight = qtMenuRowHeight;
        frame = kQtMenuFrame;
    } else if (watcher.contains("kded") ||
               qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("KDE"))) {
        rowHeight = kPlasmaMenuRowHeight;
        frame = kPlasmaMenuFrame;
    }
    if (rowHeight <= 0 || availableHeight <= 0)
        return {};
    // The count of the rows left out is a row of its own.
    const int fit = (availableHeight - frame) / rowHeight - 1;
    return {.most = std::clamp<qsizetype>(fit, kFewestHostRows, kMostHostRows),
            .roomForSubmenuInPlace = isGnome ? kGnomeShellSubmenuRoom : 0};
}

void StatusNotifierItem::sendRegistration() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    message << (m_isGnomeShell ? QString::fromLatin1(kItemPath) : m_serviceName);
    // Never waited for: a watcher that answers late must not stall the menus.
    auto *answer = new QDBusPendingCallWatcher(m_connection->asyncCall(message), this);
    m_isRegistered = true;
    m_isRegisteringAgain = false;
    const quint64 registration = ++m_registrations;
    // A watcher that has just come (a session's start, the desktop's own extension turned off and on again
    // as the session settles) can refuse the item, take it twice (the item asked while the watcher was
    // looking through the bus for items by itself) and drop it, or go before it read it, without a word
    // that reaches the item: the item looks itself up in the watcher's list once the watcher had time to
    // settle, and asks again when it is not there.
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, registration](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                // A later registration speaks for itself.
                if (registration != m_registrations)
                    return;
                if (call->isError()) {
                    registerAgain(QStringLiteral("refused the item (%1)").arg(call->error().message()));
                    return;
                }
                QTimer::singleShot(kRegistrationSettles, this,
                                   [this, registration] { confirmRegistration(registration); });
            });
}

void StatusNotifierItem::confirmRegistration(quint64 registration) {
    if (!isConnected() || registration != m_registrations || m_isRegisteringAgain)
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QString::fromLatin1(kWatcherService) << QStringLiteral("RegisteredStatusNotifierItems");
    auto *answer = new QDBusPendingCallWatcher(m_connection->asyncCall(message), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, registration](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // A watcher that cannot say proves nothing; one gone meanwhile has a successor that is
                // registered with afresh.
                if (!reply.isValid() || registration != m_registrations || m_isRegisteringAgain)
                    return;
                const QStringList items = reply.value().variant().toStringList();
                if (std::none_of(items.begin(), items.end(),
                                 [this](const QString &item) { return isThisItem(item); }))
                    registerAgain(QStringLiteral("does not list the item"));
            });
}

void StatusNotifierItem::registerAgain(const QString &why) {
    if (m_isRegisteringAgain)
        return;
    if (m_registrationsAgain >= kMostRegistrationsAgain) {
        qCWarning(lcStatusNotifier).noquote()
            << "the status notifier watcher" << why << "again:" << m_serviceName;
        return;
    }
    ++m_registrationsAgain;
    m_isRegisteringAgain = true;
    qCInfo(lcStatusNotifier).noquote()
        << "the status notifier watcher" << why << "; registering" << m_serviceName << "again";
    QTimer::singleShot(kRegisterAgainPause, this, &StatusNotifierItem::registerWithWatcher);
}

bool StatusNotifierItem::isThisItem(const QString &item) const {
    // Watchers name an item by the service it gave, some with its object path after a slash; one that
    // took the item by its connection's unique name joins the path with "/" or "@".
    const QString uniqueName = m_connection->baseService();
    for (const QString &name : {m_serviceName, uniqueName}) {
        if (item == name || item.startsWith(name + u'/') || item.startsWith(name + u'@'))
            return true;
    }
    return false;
}

void StatusNotifierItem::watcherDropped(const QString &item) {
    if (!m_isRegistered || !isConnected() || !isThisItem(item))
        return;
    // A host whose reading of a new item failed midway drops it, and the icon is gone for the session.
    // Asked again, it reads the item afresh; a host that drops it every time is left alone after a few
    // tries.
    registerAgain(QStringLiteral("dropped the item"));
}

void StatusNotifierItem::setId(const QString &id) {
    // Hosts read the id once, when the item registers: there is no signal for it.
    m_id = id;
}

void StatusNotifierItem::setTitle(const QString &title) {
    // A folder's name or title: one line whatever it holds.
    const QString shown = displayText(title);
    if (shown == m_title)
        return;
    m_title = shown;
    Q_EMIT m_adaptor->NewTitle();
    Q_EMIT m_adaptor->NewToolTip();
}

void StatusNotifierItem::setImage(const StatusItemImage &image) {
    StatusNotifierPixmaps pixmaps;
    if (!image.isNull()) {
        for (const int size : StatusItemImage::kTraySizes)
            pixmaps.append(StatusNotifierPixmap::fromImage(image.render(size)));
    }
    const bool isNewName = m_icon && m_icon->setImage(image);
    // Every update of the item redraws it; the host is told only of real changes.
    if (pixmaps == m_pixmaps && !isNewName)
        return;
    m_pixmaps = std::move(pixmaps);
    Q_EMIT m_adaptor->NewIcon();
}

QString StatusNotifierItem::iconName() const {
    return m_icon ? m_icon->iconName() : QString();
}

QString StatusNotifierItem::iconThemePath() const {
    return m_icon ? m_icon->themePath() : QString();
}

void StatusNotifierItem::setActive(bool isActive) {
    if (isActive == m_isActive)
        return;
    m_isActive = isActive;
    Q_EMIT m_adaptor->NewStatus(status());
}

QString StatusNotifierItem::status() const {
    return m_isActive ? QStringLiteral("Active") : QStringLiteral("Passive");
}

void StatusNotifierItem::exportMenu(std::function<std::shared_ptr<Menu>()> provider) {
    m_menuExporter.reset();
    if (!provider || !isConnected()) {
        setMenuPath({});
        return;
    }
    m_menuExporter = std::make_unique<DBusMenuExporter>(*m_connection, QString::fromLatin1(kMenuPath),
                                                        DBusMenuExporter::RootProvider(std::move(provider)));
    m_menuExporter->setKeepsShapeOfOpenRows(m_isGnomeShell);
    // A panel may reserve its edge of the screen only after it first read the menu (one started with the
    // session, or moved): the rows that fit are worked out again at each reading of the whole menu.
    m_menuExporter->setBeforeRootRead([this] { fitMenuToScreen(); });
    // Where a window manager makes a work area of the panels, it says when it changes.
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        connect(primary, &QScreen::availableGeometryChanged, m_menuExporter.get(),
                [this] { fitMenuToScreen(); });
    }
    fitMenuToHost(watcherProgram());
    setMenuPath(m_menuExporter->isRegistered() ? QDBusObjectPath(m_menuExporter->objectPath())
                                               : QDBusObjectPath());
}

void StatusNotifierItem::setMenuPath(const QDBusObjectPath &path) {
    m_menuPath = path.path().isEmpty() ? QDBusObjectPath(QString::fromLatin1(kNoMenuPath)) : path;
}

} // namespace kestrova::platform::desktop
