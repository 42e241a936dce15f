#pragma once

#include "platform/status/StatusItemImage.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova::platform {
class Menu;
} // namespace kestrova::platform

namespace kestrova::platform::desktop {

class StatusNotifierWatch;

class DBusMenuExporter;
class StatusNotifierIcon;
class StatusNotifierItemAdaptor;

// The session bus that status-notifier items and their watch talk on: the user's own when `address` is
// empty; tests give the address of a private bus.
struct StatusNotifierBus {
    QString address;

    // A connection of its own under `name`, or the shared one when `name` is empty.
    QDBusConnection connect(const QString &name = {}) const;
};

// One picture of an icon as the protocol carries it: ARGB32, not premultiplied, in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    static StatusNotifierPixmap fromImage(const QImage &image);
    QImage toImage() const;

    bool operator==(const StatusNotifierPixmap &) const = default;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// (icon name, icon pixmaps, title, text)
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// One icon offered to the desktop's status-notifier host. Every item has a bus connection of its own, with
// the name "org.kde.StatusNotifierItem-<pid>-<n>" and the object "/StatusNotifierItem": every watcher
// accepts items named that way (registering a second object path on one connection is understood by only
// some), and closing the connection takes the name and the object off the bus at once, so a removed item
// leaves nothing behind. The host reads the properties when it likes; each change is announced with the
// protocol's change signal. Clicks from the host arrive as signals on a later turn, after the host got its
// answer. Main thread only.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr auto kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto kWatcherPath = "/StatusNotifierWatcher";
    static constexpr auto kItemInterface = "org.kde.StatusNotifierItem";
    static constexpr auto kItemPath = "/StatusNotifierItem";
    static constexpr auto kNoMenuPath = "/NO_DBUSMENU";
    static constexpr auto kMenuPath = "/MenuBar";

    explicit StatusNotifierItem(const StatusNotifierBus &bus, QObject *parent = nullptr);
    ~StatusNotifierItem() override;
    Q_DISABLE_COPY_MOVE(StatusNotifierItem)

    // The item's bus name; empty when the bus could not be reached.
    QString serviceName() const { return m_serviceName; }
    bool isConnected() const;
    // Asks the watcher to show the item (again after the watcher was replaced). A watcher that drops the
    // item while it is still here (a host that failed to read it) is asked again, a few times at most.
    //
    // The items of the process take turns, so that every host places them in the folders' order: one
    // registers, and the next once a host has read the one before (or kLongestTurn after it registered,
    // when no host reads it). Each item has a connection of its own, and hosts place items as their reading
    // of them ends, so items registered together come in any order. With the Xfce panel (named by the
    // session or found as the watcher) the next waits kPauseAfterHostRead more: the panel keeps the names
    // of the items it has seen in its settings store and takes back what the store echoes, and two items
    // new to it shown within one round trip to the store leave one of them out of its list, undrawn for the
    // whole session, though registered and Active.
    void registerWithWatcher();
    static constexpr int kMostRegistrationsAgain = 3;
    // How long after the watcher took the item the item looks itself up in the watcher's list: longer than
    // GNOME Shell's extension takes to look through the bus for items once it starts, and to drop an item
    // it took twice.
    static constexpr std::chrono::milliseconds kRegistrationSettles{2000};
    // The most rows of one menu that its exported menu gives a host (see
    // DBusMenuExporter::setMostRowsPerMenu). A host builds its drawing of the menu in its main loop, in a
    // time that grows faster than the rows: the Xfce panel answered nothing for about 1 s with 1,000 rows,
    // 4 s with 2,000 and 25 s with 5,000.
    static constexpr qsizetype kMostHostRows = 1000;
    // A host whose drawing of a menu cannot scroll is given the rows that fit the part of its screen the
    // panels leave: the height of a row there (GNOME Shell's at its default text size; a Qt menu's as the
    // LXQt panel draws it, separators and frame included) and of the menu's frame and its gap to the bar,
    // and never fewer rows than a folder's own rows need to be found.
    static constexpr int kGnomeShellRowHeight = 36;
    static constexpr int kHostMenuFrame = 48;
    static constexpr qsizetype kFewestHostRows = 8;
    // GNOME Shell opens a submenu in place, in the room its menu leaves on the screen: the rows of the
    // largest submenu a row of ours has there, kept free below the rows. A file's: its own row, 12 of
    // actions and details and 8 separators (18 pixels each in a submenu), one row more for a picture's
    // dimensions.
    static constexpr int kGnomeShellSubmenuSeparatorHeight = 18;
    static constexpr qsizetype kGnomeShellSubmenuRoom = 18;
    // A row of the LXQt panel's menus as it draws them with its first-start settings (Qt's default font
    // and style), and what its menus draw besides their rows: the frame and a separator or two.
    static constexpr int kQtMenuRowHeight = 25;
    static constexpr int kQtMenuFrame = 8;
    // A row of KDE Plasma's drawing of a menu (Qt 5's menus in its Breeze style at the default font), and
    // what a folder's menu draws there besides its rows: the frame and the separators around its own rows.
    static constexpr int kPlasmaMenuRowHeight = 26;
    static constexpr int kPlasmaMenuFrame = 22;
    struct HostRows {
        qsizetype most = kMostHostRows;
        qsizetype roomForSubmenuInPlace = 0;
    };
    // The rows of a menu a host with a screen `availableHeight` pixels tall shows, given the watcher's
    // command line and whether the host is GNOME Shell's; `qtMenuRowHeight` is that of a row of the
    // LXQt panel's menus.
    static HostRows rowsForHost(const QByteArray &watcher, bool isGnomeShell, int availableHeight,
                                int qtMenuRowHeight = kQtMenuRowHeight);
    // The height of a row of the LXQt panel's menus in the font its session's settings name.
    static int lxqtMenuRowHeight();
    // Whether the watcher, run by the program of this command line, is the LXQt panel's.
    static bool isLxqtPanel(const QByteArray &watcher);
    static constexpr std::chrono::milliseconds kPauseAfterHostRead{100};
    static constexpr std::chrono::milliseconds kLongestTurn{500};

    void setId(const QString &id);
    QString id() const { return m_id; }
    // The title and the tool tip's title.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Sent both as pixmaps and as a named icon (StatusNotifierIcon), since hosts differ in which they read;
    // on Cinnamon as pixmaps only.
    void setImage(const StatusItemImage &image);
    const StatusNotifierPixmaps &iconPixmaps() const { return m_pixmaps; }
    QString iconName() const;
    QString iconThemePath() const;
    // Active, or Passive for an item that is not to be shown.
    void setActive(bool isActive);
    QString status() const;
    // The object of the exported menu on this item's connection.
    void setMenuPath(const QDBusObjectPath &path);
    QDBusObjectPath menuPath() const { return m_menuPath; }
    // This item's connection, for the objects that go with it (the exported menu).
    std::optional<QDBusConnection> connection() const { return m_connection; }
    // Exports the menu `provider` makes at kMenuPath on this item's connection and names it as the item's
    // menu; without a provider the item has no menu. Hosts read the menu's path once, when the item
    // registers: called before registerWithWatcher.
    void exportMenu(std::function<std::shared_ptr<Menu>()> provider);
    DBusMenuExporter *menuExporter() const { return m_menuExporter.get(); }
    // Whether the host shows the exported menu for a plain click too, instead of asking for Activate.
    void setItemIsMenu(bool isMenu) { m_itemIsMenu = isMenu; }
    bool itemIsMenu() const { return m_itemIsMenu; }

Q_SIGNALS:
    // The host's Activate (a plain click), at the point it gave.
    void activateRequested(const QPoint &point);
    // ContextMenu or SecondaryActivate (or its variant that gives no point: the pointer's place then).
    void secondaryRequested(const QPoint &point);

private:
    friend class StatusNotifierItemAdaptor;

    void watcherDropped(const QString &item);
    bool isThisItem(const QString &item) const;
    // The registration itself, when the item's turn has come.
    void sendRegistration();
    // Registers again unless the watcher lists the item.
    void confirmRegistration(quint64 registration);
    // Registers again, a few times at most, after the watcher did what `why` says.
    void registerAgain(const QString &why);
    // A host read the item's properties.
    void hostRead();
    // The command line of the program that runs the watcher, or nothing.
    QByteArray watcherProgram() const;
    // Gives the exported menu the rows the host can show, given the watcher's command line.
    void fitMenuToHost(const QByteArray &watcher);
    // Fits the menu to that host again, as the room its panels leave on the screen is now.
    void fitMenuToScreen();
    static void takeNextTurn();
    static void endTurn(quint64 turn);

    QString m_connectionName;
    QString m_serviceName;
    std::optional<QDBusConnection> m_connection;
    // Tells of the items the watcher drops. The bus's own watch listens for them, not the item: an item
    // made and gone at once (a quit while a thousand folders come) would leave the bus's thread to
    // subscribe an object that is no more.
    std::shared_ptr<StatusNotifierWatch> m_watch;
    StatusNotifierItemAdaptor *m_adaptor;
    QString m_id;
    QString m_title;
    StatusNotifierPixmaps m_pixmaps;
    std::unique_ptr<StatusNotifierIcon> m_icon;
    bool m_isActive = true;
    bool m_itemIsMenu = false;
    std::unique_ptr<DBusMenuExporter> m_menuExporter;
    QDBusObjectPath m_menuPath{QString::fromLatin1(kNoMenuPath)};
    // In GNOME Shell: registered by object path rather than by service name (see the constructor), its
    // menu laid out as that host needs (see DBusMenuExporter::setKeepsShapeOfOpenRows).
    bool m_isGnomeShell = false;
    // The watcher's command line the menu was last fitted to, and the height of a row in its drawing (see
    // fitMenuToHost).
    QByteArray m_fittedWatcher;
    int m_hostRowHeight = kQtMenuRowHeight;
    // Whether the item waits for its turn to register (see registerWithWatcher).
    bool m_isXfce = false;
    bool m_isRegistered = false;
    int m_registrationsAgain = 0;
    // Registrations sent, and whether another is to come: only the last is looked up.
    quint64 m_registrations = 0;
    bool m_isRegisteringAgain = false;
};

} // namespace kestrova::platform::desktop

Q_DECLARE_METATYPE(kestrova::platform::desktop::StatusNotifierPixmap)
Q_DECLARE_METATYPE(kestrova::platform::desktop::StatusNotifierToolTip)
