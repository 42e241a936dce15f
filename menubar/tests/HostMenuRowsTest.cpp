// What a host whose drawing of a menu cannot scroll is given: the rows that fit its screen, ending with the
// count of those left out, so that every row it is given can be reached and GNOME Shell builds few widgets;
// and what a host that reads a level at a time is offered ahead of the person's reaching it.
#include "StatusNotifierFolderFixture_p.h"

#include "menubar/FileActions.h"
#include "menubar/FolderMenuHooks.h"
#include "menubar/MainMenuBarItem.h"

#include "platform/desktop/dbusmenu/DBusMenuAdaptor.h"
#include "platform/desktop/tray/StatusNotifierItem.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>

#include <set>

namespace kestrova::testing {
namespace {

using StatusNotifierItem = platform::desktop::StatusNotifierItem;

class HostMenuRowsTest : public StatusNotifierFolderFixture {
protected:
    void TearDown() override {
        qputenv("XDG_CURRENT_DESKTOP", m_desktop);
        FolderMenuHooks::setShared({});
        Defaults::Keys::showFoldersInMenu().reset();
        StatusNotifierFolderFixture::TearDown();
    }
    static QStringList numberedFiles(int count) {
        QStringList files;
        for (int index = 1; index <= count; ++index)
            files << QStringLiteral("file %1.txt").arg(index, 4, 10, QLatin1Char('0'));
        return files;
    }
    // The name the host knows `notifier` by, once registered: GNOME Shell is given the item's path on its
    // connection, which it then knows the item by.
    QString registeredService(const platform::desktop::StatusNotifierItem *notifier) {
        EXPECT_NE(notifier, nullptr);
        const QString name = notifier ? notifier->serviceName() : QString();
        const auto isRegistered = [&] {
            return m_host.registeredItems().contains(name) ||
                   m_host.registeredItems().contains(m_host.ownerOf(name));
        };
        EXPECT_TRUE(processEventsUntil(isRegistered)) << qPrintable(m_host.registeredItems().join(u' '));
        return m_host.registeredItems().contains(name) ? name : m_host.ownerOf(name);
    }
    // The item of the application's one icon, which lists the folders.
    static const StatusNotifierItem *mainNotifierItem(MenuBarItems &items) {
        const auto *tray = items.mainItem() ? dynamic_cast<platform::desktop::TrayStatusItem *>(
                                                  items.mainItem()->coordinator().statusItem().get())
                                            : nullptr;
        return tray ? tray->notifierItem() : nullptr;
    }
    // The whole menu as GNOME Shell reads it after expanding the row `id` (the root when 0).
    DBusMenuLayoutItem expanded(const QString &service, int id) {
        callMenu(service, QStringLiteral("AboutToShow"), {id});
        return layout(service);
    }
    static const DBusMenuLayoutItem *rowLabelled(const DBusMenuLayoutItem &parent, const QString &label) {
        for (const auto &row : parent.children)
            if (row.properties.value(QStringLiteral("label")).toString() == label)
                return &row;
        return nullptr;
    }
    // The height of a submenu's rows as GNOME Shell draws them.
    static int drawnHeight(const DBusMenuLayoutItem &submenu) {
        int height = 0;
        for (const auto &row : submenu.children) {
            if (!row.properties.value(QStringLiteral("visible"), true).toBool())
                continue;
            height += row.properties.value(QStringLiteral("type")) == QStringLiteral("separator")
                          ? StatusNotifierItem::kGnomeShellSubmenuSeparatorHeight
                          : StatusNotifierItem::kGnomeShellRowHeight;
        }
        return height;
    }
    // The rows the host has for a screen as tall as this one's free part, the count of those left out
    // included: a row's submenu drawn in place takes rows of these too.
    static StatusNotifierItem::HostRows gnomeShellRows() {
        return StatusNotifierItem::rowsForHost(
            {}, true, QGuiApplication::primaryScreen()->availableGeometry().height());
    }

    // The root of a folder of 3,000 files, as a host of the desktop `desktop` is given it when it opens it.
    DBusMenuLayoutItem openedLongFolder(const QByteArray &desktop) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const Folder folder = storeFolder(QStringLiteral("Docs"), numberedFiles(3000));
        MenuBarItems items;
        const QString service = registeredService(trayItemOf(items, folder).notifierItem());
        callMenu(service, QStringLiteral("AboutToShow"), {0});
        return layout(service);
    }

    QByteArray m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
};

// One icon per folder: the root of a folder of 3,000 files leaves room for any of its rows' submenus, which
// GNOME Shell opens in place below the row: the folder's own (its commands, Quit among them) and a file's.
TEST_F(HostMenuRowsTest, GnomeShellIsGivenTheRowsThatLeaveRoomForASubmenuOpenedInPlace) {
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    installFileActions();
    const Folder folder = storeFolder(QStringLiteral("Docs"), numberedFiles(3000));
    MenuBarItems items;
    const QString service = registeredService(trayItemOf(items, folder).notifierItem());
    const DBusMenuLayoutItem root = expanded(service, 0);
    const QStringList rows = labels(root);
    ASSERT_FALSE(rows.isEmpty());
    const auto *own = rowLabelled(root, QStringLiteral("Docs"));
    ASSERT_NE(own, nullptr) << qPrintable(rows.join(u'|'));
    EXPECT_TRUE(rows.mid(0, 2).contains(QStringLiteral("Docs"))) << "the folder's own row is in view";
    const qsizetype fileRows = rows.filter(QRegularExpression(QStringLiteral("^file \\d+\\.txt$"))).size();
    EXPECT_GT(fileRows, 0);
    EXPECT_EQ(rows.back(), QStringLiteral("%1 Excluded Items").arg(3000 - fileRows))
        << qPrintable(rows.join(u'|'));

    const StatusNotifierItem::HostRows screen = gnomeShellRows();
    const int ownId = own->id;
    const int fileId = rowLabelled(root, QStringLiteral("file 0001.txt"))->id;
    const DBusMenuLayoutItem ownSubmenu = *rowLabelled(expanded(service, ownId), QStringLiteral("Docs"));
    // A file's submenu, with its dates once they are read.
    DBusMenuLayoutItem fileSubmenu;
    EXPECT_TRUE(processEventsUntil([&] {
        fileSubmenu = *rowLabelled(expanded(service, fileId), QStringLiteral("file 0001.txt"));
        return !labels(fileSubmenu).filter(QRegularExpression(QStringLiteral("^Modified: "))).isEmpty();
    })) << qPrintable(labels(fileSubmenu).join(u'|'));
    const int room = int(screen.roomForSubmenuInPlace) * StatusNotifierItem::kGnomeShellRowHeight;
    EXPECT_LE(drawnHeight(fileSubmenu), room)
        << "the room kept holds a file's submenu whole: " << qPrintable(labels(fileSubmenu).join(u'|'));
    EXPECT_LE(drawnHeight(ownSubmenu), room);
    // The screen holds the rows and the room, leaving out no more rows than need be; a screen too short for
    // both holds the fewest rows that let a file be reached.
    const qsizetype given = rows.size() - 1 - rows.count(QString());
    if (given > platform::desktop::DBusMenuRowMaker::kFewestRowsInPlace) {
        EXPECT_LE(qsizetype(rows.size()) + screen.roomForSubmenuInPlace, screen.most + 1);
        EXPECT_GE(qsizetype(rows.size()) + screen.roomForSubmenuInPlace, screen.most - 1);
    } else {
        EXPECT_EQ(given, platform::desktop::DBusMenuRowMaker::kFewestRowsInPlace)
            << qPrintable(rows.join(u'|'));
    }
}

// One main icon with a folder of 3,000 files beside a small one: GNOME Shell adds the folder's rows in place
// as it expands it, pushing the other folders and "More" down, with no scrolling. Every row of the main menu
// stays on the screen.
TEST_F(HostMenuRowsTest, GnomeShellKeepsEveryRowOfTheMainMenuOnScreenWithABigFolderExpanded) {
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    installFileActions();
    const Folder big = makeFolder(QStringLiteral("Big"));
    for (const QString &file : numberedFiles(3000))
        writeFile(QStringLiteral("Big/") + file);
    const Folder small = makeFolder(QStringLiteral("Small"));
    writeFile(QStringLiteral("Small/alpha.txt"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{big, small});
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    MenuBarItems items;
    const auto *main = mainNotifierItem(items);
    ASSERT_NE(main, nullptr);
    const QString service = registeredService(main);
    const DBusMenuLayoutItem root = expanded(service, 0);
    ASSERT_EQ(labels(root), (QStringList{"Big", "Small", QString(), "More"}));

    const int bigId = root.children[0].id;
    // Expanded as GNOME Shell does it, which reads the whole menu again whenever it is told of a change.
    QSignalSpy updates(main->menuExporter()->adaptor(), &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    sendEvent(service, 0, QStringLiteral("opened"));
    sendEvent(service, bigId, QStringLiteral("opened"));
    DBusMenuLayoutItem shown = expanded(service, bigId);
    qsizetype read = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        for (; read < updates.count(); ++read)
            shown = layout(service);
        return labels(shown.children[0]).contains(QStringLiteral("file 0001.txt"));
    })) << qPrintable(labels(shown.children[0]).join(u'|'));
    const QStringList folderRows = labels(shown.children[0]);
    EXPECT_TRUE(folderRows.back().endsWith(QStringLiteral(" Excluded Items")))
        << qPrintable(folderRows.join(u'|'));
    const StatusNotifierItem::HostRows screen = gnomeShellRows();
    EXPECT_LE(shown.children.size() + folderRows.size(), screen.most + 1)
        << "\"More\" is pushed below the screen by " << qPrintable(folderRows.join(u'|'));
    EXPECT_EQ(labels(shown).back(), QStringLiteral("More"));
}

// KDE Plasma reads one level at a time and places a submenu by the rows it holds of it when it first shows
// it. Through the main icon, a file's submenu hangs two levels below the menu the person opens: offered
// ahead as the folder's own is, it is whole before the person reaches it, the folder not yet opened; so is
// a file's far down a folder longer than a screen, which a host that scrolls (and is given 1,000 rows)
// shows when the person scrolls to it.
TEST_F(HostMenuRowsTest, AHostReadingALevelAtATimeHoldsTheSubmenusInsideAFolderOfTheMainMenu) {
    qputenv("XDG_CURRENT_DESKTOP", "X-Scrolling");
    installFileActions();
    storeFolder(QStringLiteral("Levels"), numberedFiles(300));
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    MenuBarItems items;
    const auto *main = mainNotifierItem(items);
    ASSERT_NE(main, nullptr);
    const QString service = registeredService(main);
    QSignalSpy updates(main->menuExporter()->adaptor(), &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    const auto readLevel = [&](int parent) {
        return layoutIn(callMenu(service, QStringLiteral("GetLayout"), {parent, 1, QStringList()}));
    };
    // Reads every menu it is told of, as Plasma does, which drops what it reads under an id that no row it
    // has carries (it may read a submenu before the menu that holds its row).
    qsizetype read = 0;
    std::map<int, DBusMenuLayoutItem> held;
    std::set<int> rowsHeld;
    const auto hold = [&](int id, DBusMenuLayoutItem layout) {
        for (const auto &row : layout.children)
            rowsHeld.insert(row.id);
        held[id] = std::move(layout);
    };
    const auto readAsTold = [&] {
        for (; read < updates.count(); ++read) {
            const int id = updates[read].value(1).toInt();
            EXPECT_TRUE(id == 0 || rowsHeld.contains(id)) << "told of the submenu of row " << id << " unread";
            hold(id, readLevel(id));
        }
    };
    hold(0, readLevel(0));
    const int folderId = idOf(held[0], QStringLiteral("Levels"));
    ASSERT_GT(folderId, 0);
    sendEvent(service, 0, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const auto holdsWhole = [&](const QString &file) {
        int fileId = 0;
        EXPECT_TRUE(processEventsUntil([&] {
            readAsTold();
            fileId = held.contains(folderId) ? idOf(held[folderId], file) : 0;
            return fileId > 0 && labels(held[fileId]).contains(QStringLiteral("Move to Trash"));
        })) << qPrintable(file)
            << "'s submenu, two levels down, was "
            << qPrintable((fileId > 0 ? labels(held[fileId]) : QStringList()).join(u'|'));
    };
    holdsWhole(QStringLiteral("file 0001.txt"));
    holdsWhole(QStringLiteral("file 0300.txt"));
    // The menu closed, a file added, the menu opened again and the folder in it: the file's row comes with
    // the folder's new rows.
    sendEvent(service, 0, QStringLiteral("closed"));
    writeFile(QStringLiteral("Levels/file 0000.txt"));
    sendEvent(service, 0, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    readAsTold();
    sendEvent(service, folderId, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {folderId});
    holdsWhole(QStringLiteral("file 0000.txt"));
}

// KDE Plasma's drawing of a long menu scrolls, but shown again with a thousand rows it is a window taller
// than X allows that no longer follows the keys: it is given the rows that fit its screen as it draws them,
// the count of the rest last.
TEST_F(HostMenuRowsTest, PlasmaIsGivenTheRowsThatFitItsScreen) {
    const DBusMenuLayoutItem root = openedLongFolder("KDE");
    // Plasma's menu frame and separators, in pixels, as measured on its screen.
    constexpr int frame = 8;
    constexpr int separator = 7;
    int drawn = frame;
    for (const auto &row : root.children) {
        if (row.properties.value(QStringLiteral("visible"), true).toBool())
            drawn += row.properties.value(QStringLiteral("type")) == QStringLiteral("separator")
                         ? separator
                         : StatusNotifierItem::kPlasmaMenuRowHeight;
    }
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    EXPECT_LE(drawn, screen);
    EXPECT_GT(drawn + 2 * StatusNotifierItem::kPlasmaMenuRowHeight, screen) << "rows left out that fit";
    const QStringList rows = labels(root);
    const qsizetype fileRows = rows.filter(QRegularExpression(QStringLiteral("^file \\d+\\.txt$"))).size();
    EXPECT_EQ(rows.back(), QStringLiteral("%1 Excluded Items").arg(3000 - fileRows));
}

TEST_F(HostMenuRowsTest, AHostThatScrollsIsGivenTheMostRowsAnyHostIs) {
    QStringList rows = labels(openedLongFolder("XFCE"));
    rows.removeAll(QString());
    EXPECT_EQ(rows.size(), StatusNotifierItem::kMostHostRows + 1);
    const qsizetype fileRows = rows.filter(QRegularExpression(QStringLiteral("^file \\d+\\.txt$"))).size();
    EXPECT_EQ(rows.back(), QStringLiteral("%1 Excluded Items").arg(3000 - fileRows))
        << qPrintable(rows.mid(rows.size() - 3).join(u'|'));
}

} // namespace
} // namespace kestrova::testing
