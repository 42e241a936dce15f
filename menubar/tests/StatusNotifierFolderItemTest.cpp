// Folder status items on a desktop whose panel hosts status-notifier items: what the host reads of them,
// and the host's clicks going through the folder's own click rules.
#include "menubar/FileActions.h"
#include "menubar/FolderController.h"
#include "menubar/FolderMenuHooks.h"
#include "menubar/StatusItemVisibility.h"

#include "FolderMenuTesting_p.h"
#include "StatusNotifierFolderFixture_p.h"

#include "foundation/json/JsonText.h"
#include "platform/desktop/dbusmenu/DBusMenuAdaptor.h"
#include "platform/desktop/dbusmenu/DBusMenuExporter.h"
#include "platform/desktop/menus/MenuPresenter.h"
#include "platform/desktop/tray/StatusNotifierItem.h"
#include "platform/testing/InMemoryPasteboard.h"
#include "platform/testing/InMemorySuite.h"
#include "platform/testing/RowKeepingMenuHost.h"
#include "platform/testing/ScriptedPresenters.h"
#include "store/ShortkeelHandlers.h"
#include "ui-kit/menus/KvMenu.h"
#include "store/testing/FakeShortcutService.h"

#include <QApplication>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kestrova;
using kestrova::testing::DBusMenuLayoutItem;
using kestrova::testing::kMenuPath;
using kestrova::testing::processEventsUntil;

using StatusNotifierFolderItemTest = kestrova::testing::StatusNotifierFolderFixture;

namespace {

// The ids of a layout's rows, in order.
QList<int> childIds(const DBusMenuLayoutItem &parent) {
    QList<int> ids;
    for (const auto &row : parent.children)
        ids << row.id;
    return ids;
}

// The names of `count` files, "file 00001.txt" first, in the order a folder lists them.
QStringList numberedFiles(int count) {
    QStringList files;
    for (int index = 1; index <= count; ++index)
        files << QStringLiteral("file %1.txt").arg(index, 5, 10, QLatin1Char('0'));
    return files;
}

// The file rows' actions as the application installs them, for one test.
struct InstalledFileActions {
    InstalledFileActions() { installFileActions(); }
    ~InstalledFileActions() { FolderMenuHooks::setShared({}); }
};

} // namespace

TEST_F(StatusNotifierFolderItemTest, EachFolderIsAnItemOfItsOwnNamedByTheFolder) {
    Folder downloads = makeFolder(QStringLiteral("Downloads"));
    const Folder projects = makeFolder(QStringLiteral("Projects"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{downloads, projects});
    MenuBarItems items;
    const QString downloadsService = serviceOf(items, downloads);
    const QString projectsService = serviceOf(items, projects);
    EXPECT_EQ(m_host.registeredItems().size(), 2);

    for (const auto &[folder, service] :
         {std::pair{downloads, downloadsService}, std::pair{projects, projectsService}}) {
        const QVariantMap properties = m_host.properties(service);
        EXPECT_EQ(properties.value(QStringLiteral("Id")).toString(),
                  QStringLiteral("org.kestrova.Kestrova-") + folder.id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(properties.value(QStringLiteral("Title")).toString(), folder.title());
        EXPECT_EQ(m_host.toolTip(service)->title, folder.title());
        EXPECT_EQ(m_host.iconPixmaps(service).size(), 5);
    }

    // A renamed folder tells the host, which reads the new name.
    const QString sender = m_host.ownerOf(downloadsService);
    m_host.clearSignals();
    downloads.customTitle = QStringLiteral("Incoming");
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{downloads, projects});
    ASSERT_TRUE(
        processEventsUntil([&] { return m_host.signalCount(sender, QStringLiteral("NewTitle")) == 1; }));
    EXPECT_EQ(m_host.properties(downloadsService).value(QStringLiteral("Title")).toString(),
              QStringLiteral("Incoming"));
    EXPECT_EQ(m_host.signalCount(m_host.ownerOf(projectsService), QStringLiteral("NewTitle")), 0);
}

TEST_F(StatusNotifierFolderItemTest, TheHostsClicksOpenTheFolderMenuOrTheFolder) {
    const Folder folder = makeFolder(QStringLiteral("Docs"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    auto &tray = trayItemOf(items, folder);
    tray.presenter().setModifierSource([] { return Qt::KeyboardModifiers(); });

    // A plain click (Activate) opens the folder's menu.
    ASSERT_TRUE(m_host.click(service, QStringLiteral("Activate"), 40, 10));
    ASSERT_TRUE(processEventsUntil(
        [&] { return tray.presenter().openMenu() && tray.presenter().openMenu()->isVisible(); }));
    EXPECT_TRUE(items.folderItem(folder.id)->folderController()->isMenuOpen());
    EXPECT_FALSE(tray.presenter().openMenu()->actions().isEmpty());
    EXPECT_TRUE(m_workspace.workspace().requests.empty());
    tray.closeMenu();
    ASSERT_TRUE(processEventsUntil([&] { return !tray.isMenuOpen(); }));

    // The host's menu request and its secondary click are the right click: the folder opens instead.
    const QUrl folderUrl = QUrl::fromLocalFile(m_root.filePath(QStringLiteral("Docs")));
    for (const QString &method : {QStringLiteral("ContextMenu"), QStringLiteral("SecondaryActivate")}) {
        const std::size_t before = m_workspace.workspace().requests.size();
        ASSERT_TRUE(m_host.click(service, method, 40, 10));
        ASSERT_TRUE(processEventsUntil([&] { return m_workspace.workspace().requests.size() == before + 1; }))
            << qPrintable(method);
        EXPECT_EQ(m_workspace.workspace().requests.back().first, QStringLiteral("open"));
        EXPECT_EQ(m_workspace.workspace().requests.back().second.adjusted(QUrl::StripTrailingSlash),
                  folderUrl.adjusted(QUrl::StripTrailingSlash));
        EXPECT_FALSE(tray.isMenuOpen()) << qPrintable(method);
    }
}

TEST_F(StatusNotifierFolderItemTest, TheHintSpeaksUpWhileNoHostDrawsTheIcons) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    const auto suite = kestrova::testing::makeInMemorySuite();
    const auto check = [&](const std::shared_ptr<platform::StatusItem> &item) {
        kestrova::testing::awaitTask(
            StatusItemVisibility::check(item, std::nullopt, {.delay = {}, .suite = suite}));
    };
    const Folder folder = makeFolder(QStringLiteral("Docs"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});

    // A watcher whose panel has not registered as a host: the icon is nowhere.
    ASSERT_TRUE(m_host.start(/*hostRegistered=*/false));
    {
        MenuBarItems items;
        serviceOf(items, folder);
        check(items.folderItem(folder.id)->coordinator().statusItem());
        ASSERT_EQ(presenters.alerts().shownAlerts().size(), 1U);
        EXPECT_EQ(presenters.alerts().shownAlerts().back().messageText,
                  QStringLiteral("Menu Bar Item Did Not Appear"));
    }

    // With a host the icon is drawn, though nobody tells where.
    ASSERT_TRUE(m_host.start(/*hostRegistered=*/true));
    MenuBarItems items;
    const auto statusItem = items.folderItem(folder.id)->coordinator().statusItem();
    serviceOf(items, folder);
    ASSERT_TRUE(processEventsUntil([&] { return statusItem->isTrayAvailable(); }));
    check(statusItem);
    EXPECT_EQ(presenters.alerts().shownAlerts().size(), 1U);
}

TEST_F(StatusNotifierFolderItemTest, TheHostShowsTheFolderMenuItReadsOverTheBus) {
    const Folder folder = makeFolder(QStringLiteral("Docs"));
    writeFile(QStringLiteral("Docs/alpha.txt"));
    QDir(m_root.path()).mkpath(QStringLiteral("Docs/Sub"));
    writeFile(QStringLiteral("Docs/Sub/inner.txt"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    const auto controller = items.folderItem(folder.id)->folderController();
    EXPECT_EQ(m_host.properties(service).value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              kMenuPath);
    EXPECT_EQ(m_host.properties(service).value(QStringLiteral("ItemIsMenu")), QVariant(false));

    // Read before the host ever opens it, the menu already has the folder's entries.
    EXPECT_TRUE(labels(layout(service)).contains(QStringLiteral("alpha.txt")))
        << qPrintable(labels(layout(service)).join(QLatin1Char('|')));

    // Each opening builds the menu afresh from the disk, and the folder's open state follows the host's.
    writeFile(QStringLiteral("Docs/beta.txt"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    sendEvent(service, 0, QStringLiteral("opened"));
    EXPECT_TRUE(controller->isMenuOpen());
    DBusMenuLayoutItem root = layout(service);
    EXPECT_TRUE(labels(root).contains(QStringLiteral("alpha.txt")));
    EXPECT_TRUE(labels(root).contains(QStringLiteral("beta.txt")))
        << qPrintable(labels(root).join(QLatin1Char('|')));

    // The subfolder's rows are there once the host is about to show it.
    const int sub = idOf(root, QStringLiteral("Sub"));
    ASSERT_GT(sub, 0) << qPrintable(labels(root).join(QLatin1Char('|')));
    callMenu(service, QStringLiteral("AboutToShow"), {sub});
    EXPECT_TRUE(labels(layout(service, sub)).contains(QStringLiteral("inner.txt")))
        << qPrintable(labels(layout(service, sub)).join(QLatin1Char('|')));
    sendEvent(service, 0, QStringLiteral("closed"));
    EXPECT_FALSE(controller->isMenuOpen());

    // A click on a file's row opens the file.
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    root = layout(service);
    const int alpha = idOf(root, QStringLiteral("alpha.txt"));
    ASSERT_GT(alpha, 0);
    sendEvent(service, alpha, QStringLiteral("clicked"));
    ASSERT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
    EXPECT_EQ(m_workspace.workspace().requests.back().second,
              QUrl::fromLocalFile(m_root.filePath(QStringLiteral("Docs/alpha.txt"))));
    EXPECT_FALSE(controller->isMenuOpen());
}

TEST_F(StatusNotifierFolderItemTest, AHostAskingToShowASlowFolderIsAnsweredOnceItsRowsAreThere) {
    const Folder folder = makeFolder(QStringLiteral("Slow"));
    writeFile(QStringLiteral("Slow/alpha.txt"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    // The host's own connection, whose calls run beside the test's.
    auto host = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("slow-host"));
    const auto askToShow = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kestrova::testing::kDBusMenu,
                                                           QStringLiteral("AboutToShow"));
        call.setArguments({0});
        return host.asyncCall(call, 10000);
    };
    const auto listed = [&] { return labels(layout(service)).contains(QStringLiteral("alpha.txt")); };
    {
        kestrova::testing::StalledDirectories stalled("/Slow");
        QDBusPendingCall shown = askToShow();
        ASSERT_TRUE(processEventsUntil([&] { return stalled.blockedCount() == 1; }));
        // While the folder is listed the application answers everyone, the host's other calls included;
        // the host's question waits for the rows.
        EXPECT_EQ(m_host.properties(service).value(QStringLiteral("Title")).toString(), folder.title());
        EXPECT_FALSE(listed());
        EXPECT_FALSE(shown.isFinished());
        stalled.release();
        ASSERT_TRUE(processEventsUntil([&] { return shown.isFinished(); }));
        ASSERT_FALSE(shown.isError()) << qPrintable(shown.error().message());
        EXPECT_EQ(shown.reply().arguments().value(0), QVariant(true));
        EXPECT_TRUE(listed()) << qPrintable(labels(layout(service)).join(QLatin1Char('|')));
    }
    sendEvent(service, 0, QStringLiteral("closed"));

    // A listing that never ends still gets the host an answer, after a bounded wait: read the menu again.
    // The rows follow once they come.
    writeFile(QStringLiteral("Slow/beta.txt"));
    {
        kestrova::testing::StalledDirectories stalled("/Slow");
        QDBusPendingCall shown = askToShow();
        ASSERT_TRUE(processEventsUntil([&] { return shown.isFinished(); }));
        EXPECT_EQ(stalled.blockedCount(), 1);
        EXPECT_EQ(FolderContentsLoader::runningCount(), 1);
        ASSERT_FALSE(shown.isError()) << qPrintable(shown.error().message());
        EXPECT_EQ(shown.reply().arguments().value(0), QVariant(true));
        stalled.release();
        EXPECT_TRUE(processEventsUntil([&] {
            return labels(layout(service)).contains(QStringLiteral("beta.txt"));
        })) << qPrintable(labels(layout(service)).join(QLatin1Char('|')));
    }
    sendEvent(service, 0, QStringLiteral("closed"));

    // A slow subfolder, opened as the panels ask, several menus at once: answered with its rows.
    QDir(m_root.path()).mkpath(QStringLiteral("Slow/Deep"));
    writeFile(QStringLiteral("Slow/Deep/inner.txt"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const int deep = idOf(layout(service), QStringLiteral("Deep"));
    ASSERT_GT(deep, 0) << qPrintable(labels(layout(service)).join(QLatin1Char('|')));
    {
        kestrova::testing::StalledDirectories stalled("/Deep");
        QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kestrova::testing::kDBusMenu,
                                                           QStringLiteral("AboutToShowGroup"));
        call.setArguments({QVariant::fromValue(QList<int>{deep, -7})});
        QDBusPendingCall shown = host.asyncCall(call, 10000);
        ASSERT_TRUE(processEventsUntil([&] { return stalled.blockedCount() == 1; }));
        EXPECT_FALSE(labels(layout(service, deep)).contains(QStringLiteral("inner.txt")));
        EXPECT_FALSE(shown.isFinished());
        stalled.release();
        ASSERT_TRUE(processEventsUntil([&] { return shown.isFinished(); }));
        ASSERT_FALSE(shown.isError()) << qPrintable(shown.error().message());
        EXPECT_EQ(qdbus_cast<QList<int>>(shown.reply().arguments().value(0)), QList<int>{deep});
        EXPECT_EQ(qdbus_cast<QList<int>>(shown.reply().arguments().value(1)), QList<int>{-7});
        EXPECT_TRUE(labels(layout(service, deep)).contains(QStringLiteral("inner.txt")))
            << qPrintable(labels(layout(service, deep)).join(QLatin1Char('|')));
    }
    sendEvent(service, 0, QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(QStringLiteral("slow-host"));
}

// A host that reads a menu it never opened (no AboutToShow) gets the folder's rows: the answer waits for the
// listing, bounded, while everything else is answered; past the bound it gets what there is and is told of
// the rows once they come.
TEST_F(StatusNotifierFolderItemTest, AHostReadingAMenuItNeverOpenedIsAnsweredOnceTheFolderIsListed) {
    const Folder slow = makeFolder(QStringLiteral("Slow"));
    writeFile(QStringLiteral("Slow/alpha.txt"));
    const Folder hung = makeFolder(QStringLiteral("Hung"));
    writeFile(QStringLiteral("Hung/beta.txt"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{slow, hung});
    MenuBarItems items;
    auto host = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("reading-host"));
    const auto read = [&](const QString &service) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, kMenuPath, kestrova::testing::kDBusMenu,
                                                           QStringLiteral("GetLayout"));
        call.setArguments({0, -1, QStringList()});
        return host.asyncCall(call, 10000);
    };
    {
        const QString service = serviceOf(items, slow);
        kestrova::testing::StalledDirectories stalled("/Slow");
        QDBusPendingCall reading = read(service);
        ASSERT_TRUE(processEventsUntil([&] { return stalled.blockedCount() == 1; }));
        EXPECT_EQ(m_host.properties(service).value(QStringLiteral("Title")).toString(), slow.title());
        EXPECT_FALSE(reading.isFinished());
        stalled.release();
        ASSERT_TRUE(processEventsUntil([&] { return reading.isFinished(); }));
        ASSERT_FALSE(reading.isError()) << qPrintable(reading.error().message());
        EXPECT_TRUE(labels(layoutIn(reading.reply())).contains(QStringLiteral("alpha.txt")))
            << qPrintable(labels(layoutIn(reading.reply())).join(QLatin1Char('|')));
    }
    {
        const QString service = serviceOf(items, hung);
        QSignalSpy updates(trayItemOf(items, hung).notifierItem()->menuExporter()->adaptor(),
                           &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
        kestrova::testing::StalledDirectories stalled("/Hung");
        QDBusPendingCall reading = read(service);
        ASSERT_TRUE(processEventsUntil([&] { return reading.isFinished(); }));
        ASSERT_FALSE(reading.isError()) << qPrintable(reading.error().message());
        const QStringList before = labels(layoutIn(reading.reply()));
        EXPECT_FALSE(before.isEmpty());
        EXPECT_FALSE(before.contains(QStringLiteral("beta.txt")));
        EXPECT_EQ(updates.count(), 0);
        stalled.release();
        ASSERT_TRUE(processEventsUntil([&] { return updates.count() > 0; }));
        EXPECT_EQ(updates.last().value(1).toInt(), 0);
        EXPECT_TRUE(labels(layout(service)).contains(QStringLiteral("beta.txt")))
            << qPrintable(labels(layout(service)).join(QLatin1Char('|')));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("reading-host"));
}

TEST_F(StatusNotifierFolderItemTest, OnWaylandTheHostShowsTheMenuAndNoWindowOfOursOpens) {
    useDisplayPlatform(QStringLiteral("wayland"));
    const Folder folder = storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    auto &tray = trayItemOf(items, folder);
    tray.presenter().setModifierSource([] { return Qt::KeyboardModifiers(); });
    EXPECT_EQ(m_host.properties(service).value(QStringLiteral("ItemIsMenu")), QVariant(true));

    // A plain click, then a right click that opens the folder: once that is done, the plain one was too.
    ASSERT_TRUE(m_host.click(service, QStringLiteral("Activate"), 40, 10));
    ASSERT_TRUE(m_host.click(service, QStringLiteral("ContextMenu"), 40, 10));
    ASSERT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
    EXPECT_EQ(tray.presenter().openMenu(), nullptr);
    for (const QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();

    // The host shows the exported menu instead.
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    EXPECT_TRUE(labels(layout(service)).contains(QStringLiteral("alpha.txt")));
    EXPECT_TRUE(items.folderItem(folder.id)->folderController()->isMenuOpen());
    sendEvent(service, 0, QStringLiteral("closed"));
}

TEST_F(StatusNotifierFolderItemTest, AHostMenuDismissedWithoutAWordGivesWayToAClickAndTheHotKey) {
    kestrova::testing::ScopedFakeShortcutService shortcuts;
    const Folder folder = storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt")});
    const Shortkeel::Shortcut hotKey{40, 768};
    Defaults::Keys::folders().suite()->setObject(
        platform::PropertyListValue(QString::fromStdString(JsonText::encode(hotKey.toJson()))),
        folder.shortcutName().userDefaultsKey());
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    auto &tray = trayItemOf(items, folder);
    tray.presenter().setModifierSource([] { return Qt::KeyboardModifiers(); });
    const auto controller = items.folderItem(folder.id)->folderController();
    const auto popupShows = [&] {
        return tray.presenter().openMenu() && tray.presenter().openMenu()->isVisible();
    };

    // The panel draws the menu on a right click; Escape closes it and the panel says nothing.
    callMenu(service, QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{0})});
    EXPECT_TRUE(labels(layout(service)).contains(QStringLiteral("alpha.txt")));
    EXPECT_TRUE(controller->isMenuOpen());
    // A left click on the icon at once: our menu opens.
    ASSERT_TRUE(m_host.click(service, QStringLiteral("Activate"), 40, 10));
    ASSERT_TRUE(processEventsUntil(popupShows));
    tray.closeMenu();
    ASSERT_TRUE(processEventsUntil([&] { return !tray.isMenuOpen() && !controller->isMenuOpen(); }));

    // Dismissed again and left alone: the folder is not held open, its hot key is live again and opens
    // our menu.
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    EXPECT_TRUE(controller->isMenuOpen());
    ASSERT_TRUE(processEventsUntil(
        [&] { return !controller->isMenuOpen() && shortcuts.service().hotKeys.contains(hotKey); }));
    Shortkeel::handleOnKeyDown(hotKey);
    ASSERT_TRUE(processEventsUntil(popupShows));
    tray.closeMenu();
}

TEST_F(StatusNotifierFolderItemTest, TheLayoutAHostKeepsIsNeverEmptyFollowsTheFolderAndHasSingleLines) {
    const InstalledFileActions fileActions;
    const Folder folder = storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    const auto controller = items.folderItem(folder.id)->folderController();

    // A file's submenu, as the host shows it: no tip about keys or dragging, no label of two lines.
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const DBusMenuLayoutItem root = layout(service);
    const int alpha = idOf(root, QStringLiteral("alpha.txt"));
    ASSERT_GT(alpha, 0) << qPrintable(labels(root).join(QLatin1Char('|')));
    callMenu(service, QStringLiteral("AboutToShow"), {alpha});
    const QStringList fileRows = labels(layout(service, alpha));
    EXPECT_TRUE(fileRows.contains(QStringLiteral("Move to Trash")))
        << qPrintable(fileRows.join(QLatin1Char('|')));
    for (const QString &label : fileRows) {
        EXPECT_FALSE(label.contains(QLatin1Char('\n'))) << qPrintable(label);
        EXPECT_FALSE(label.contains(QStringLiteral("Alt key"))) << qPrintable(label);
    }

    // A row chosen: what the host reads next, without asking first, is the whole menu again (once the
    // folder is listed anew, or after the longest wait and the announcement of the rows: read again).
    sendEvent(service, alpha, QStringLiteral("clicked"));
    ASSERT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
    ASSERT_TRUE(processEventsUntil([&] { return !controller->isMenuOpen(); }));
    EXPECT_TRUE(processEventsUntil([&] { return labels(layout(service)) == labels(root); }))
        << qPrintable(labels(layout(service)).join(QLatin1Char('|')));

    // A file added to the folder is in the layout before the host opens the menu again.
    writeFile(QStringLiteral("Docs/beta.txt"));
    ASSERT_TRUE(processEventsUntil([&] {
        return labels(layout(service)).contains(QStringLiteral("beta.txt"));
    })) << qPrintable(labels(layout(service)).join(QLatin1Char('|')));
}

TEST_F(StatusNotifierFolderItemTest, AFileRowAHostExpandsKeepsTheRowsItHoldsAndItsNeighboursTheirIds) {
    // GNOME Shell's sequence: the whole menu read, the menu opened, a file's row expanded in place. A row
    // the host holds that goes away or comes back under a new id collapses the file just expanded.
    const InstalledFileActions fileActions;
    const Folder folder =
        storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt"), QStringLiteral("beta.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    const auto deepIds = [](const DBusMenuLayoutItem &root) {
        QList<int> ids;
        std::function<void(const DBusMenuLayoutItem &)> visit = [&](const DBusMenuLayoutItem &row) {
            for (const auto &child : row.children) {
                ids << child.id;
                visit(child);
            }
        };
        visit(root);
        return ids;
    };
    const DBusMenuLayoutItem read = layout(service);
    sendEvent(service, 0, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const DBusMenuLayoutItem opened = layout(service);
    EXPECT_EQ(deepIds(opened), deepIds(read));

    const int alpha = idOf(opened, QStringLiteral("alpha.txt"));
    ASSERT_GT(alpha, 0) << qPrintable(labels(opened).join(QLatin1Char('|')));
    const auto rowOf = [&](const DBusMenuLayoutItem &root) {
        for (const auto &row : root.children) {
            if (row.id == alpha)
                return row;
        }
        return DBusMenuLayoutItem{};
    };
    const QList<int> held = childIds(rowOf(opened));
    ASSERT_FALSE(held.isEmpty());
    // The submenu's rows may come after the answer, on a busy machine, and a host that only reads holds
    // nothing open for long: it opens the row again and reads, as a host told of new rows does.
    DBusMenuLayoutItem expanded;
    DBusMenuLayoutItem alphaRow;
    ASSERT_TRUE(processEventsUntil([&] {
        sendEvent(service, alpha, QStringLiteral("opened"));
        callMenu(service, QStringLiteral("AboutToShow"), {alpha});
        expanded = layout(service);
        alphaRow = rowOf(expanded);
        return labels(alphaRow).contains(QStringLiteral("Move to Trash"));
    })) << qPrintable(labels(alphaRow).join(u'|'));
    for (const int id : held)
        EXPECT_TRUE(childIds(alphaRow).contains(id))
            << "row " << id << " of " << qPrintable(labels(alphaRow).join(u'|'));
    // Every other row is as the host holds it.
    for (const auto &row : opened.children) {
        if (row.id != alpha) {
            EXPECT_TRUE(childIds(expanded).contains(row.id)) << row.id;
        }
    }
}

TEST_F(StatusNotifierFolderItemTest, NamesAndTitlesReachTheHostAsOneLineOfTextWhateverTheyHold) {
    const InstalledFileActions fileActions;
    Folder folder = makeFolder(QStringLiteral("Docs"));
    // Hosts read the tip as markup: an image it names would be loaded, /dev/zero until memory runs out.
    folder.customTitle = QStringLiteral("<img src=\"/dev/zero\">invoice\u202Egnp.exe\r\nsecond line");
    const QStringList names{QStringLiteral("two\nlines.txt"), QStringLiteral("   "),
                            QStringLiteral("<b>bold<i>.txt"), QStringLiteral("ls\u2028ps\u2029.txt"),
                            QStringLiteral("tab\there.txt")};
    for (const QString &name : names)
        writeFile(QStringLiteral("Docs/") + name);
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);

    const QString title = m_host.properties(service).value(QStringLiteral("Title")).toString();
    EXPECT_EQ(title,
              QStringLiteral("<img src=\"/dev/zero\">invoice\u27E6RLO\u27E7gnp.exe\u27E6CRLF\u27E7second "
                             "line"));
    const auto toolTip = m_host.toolTip(service);
    ASSERT_TRUE(toolTip);
    EXPECT_FALSE(toolTip->title.contains(QLatin1Char('<'))) << qPrintable(toolTip->title);
    QTextDocument asMarkup;
    asMarkup.setHtml(toolTip->title);
    EXPECT_EQ(asMarkup.toPlainText(), title) << "read as markup, the tip shows the title as written";

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const QStringList rows = labels(layout(service));
    for (const QString &row : rows) {
        for (const QChar breaking :
             {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(u'\t'), QChar(0x202E)})
            EXPECT_FALSE(row.contains(breaking)) << qPrintable(row);
    }
    const QString all = rows.join(QLatin1Char('|'));
    EXPECT_TRUE(rows.contains(title)) << "the title row: " << qPrintable(all);
    for (const QString &shown :
         {QStringLiteral("two\u27E6LF\u27E7lines.txt"), QStringLiteral("\u2423\u2423\u2423"),
          QStringLiteral("<b>bold<i>.txt"), QStringLiteral("ls\u27E6LS\u27E7ps\u27E6PS\u27E7.txt"),
          QStringLiteral("tab\u27E6TAB\u27E7here.txt")})
        EXPECT_TRUE(rows.contains(shown)) << qPrintable(shown) << " in " << qPrintable(all);
}

TEST_F(StatusNotifierFolderItemTest, FileRowsGoToTheHostByTheirIconNamesNotAPictureEach) {
    const InstalledFileActions fileActions;
    const Folder folder = makeFolder(QStringLiteral("Many"));
    QDir(m_root.path()).mkpath(QStringLiteral("Many/sub"));
    for (int index = 0; index < 300; ++index)
        writeFile(QStringLiteral("Many/file %1.%2")
                      .arg(index)
                      .arg(index % 2 ? QStringLiteral("txt") : QStringLiteral("png")));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const DBusMenuLayoutItem root = layout(service);
    QSet<QString> iconNames;
    int entries = 0;
    for (const auto &row : root.children) {
        const QString label = row.properties.value(QStringLiteral("label")).toString();
        if (!label.startsWith(QStringLiteral("file ")) && label != QStringLiteral("sub"))
            continue;
        ++entries;
        EXPECT_FALSE(row.properties.contains(QStringLiteral("icon-data"))) << qPrintable(label);
        iconNames << row.properties.value(QStringLiteral("icon-name")).toString();
    }
    EXPECT_EQ(entries, 301);
    // Folders, pictures and text files: three names, each a theme's.
    EXPECT_EQ(iconNames.size(), 3) << qPrintable(QStringList(iconNames.begin(), iconNames.end()).join(u' '));
    EXPECT_FALSE(iconNames.contains(QString()));
    EXPECT_TRUE(iconNames.contains(QStringLiteral("folder")));
}

TEST_F(StatusNotifierFolderItemTest, AFileSubmenuFilledForTheHostKeepsTheRowsItAlreadyHolds) {
    const InstalledFileActions fileActions;
    const Folder folder = storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const int alpha = idOf(layout(service), QStringLiteral("alpha.txt"));
    ASSERT_GT(alpha, 0);
    // Read before it is filled, the submenu holds the row that opens the file; the host expanding it
    // gets the rest beside that row, which keeps its id (a host that lost it would collapse the submenu).
    const QList<int> stub = childIds(layout(service, alpha));
    ASSERT_FALSE(stub.isEmpty());
    callMenu(service, QStringLiteral("AboutToShow"), {alpha});
    ASSERT_TRUE(processEventsUntil([&] { return layout(service, alpha).children.size() > stub.size(); }));
    const QList<int> filled = childIds(layout(service, alpha));
    for (const int id : stub)
        EXPECT_TRUE(filled.contains(id)) << "row " << id << " of the stub left the filled submenu";
}

TEST_F(StatusNotifierFolderItemTest, TheRootsRowsKeepTheirIdsFromOneOpeningToTheNext) {
    const InstalledFileActions fileActions;
    const Folder folder =
        storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt"), QStringLiteral("beta.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);

    // A host that reads the whole menu, every submenu included, at each opening, as GNOME Shell's does:
    // a row with a new id would move in its drawing.
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const DBusMenuLayoutItem first = layout(service);
    ASSERT_GT(idOf(first, QStringLiteral("alpha.txt")), 0)
        << qPrintable(labels(first).join(QLatin1Char('|')));
    for (int opening = 0; opening < 2; ++opening) {
        sendEvent(service, 0, QStringLiteral("closed"));
        callMenu(service, QStringLiteral("AboutToShow"), {0});
        const DBusMenuLayoutItem again = layout(service);
        EXPECT_EQ(labels(again), labels(first));
        EXPECT_EQ(childIds(again), childIds(first)) << "opening " << opening;
    }
    // What the host shows works: a click on a file row opens it.
    sendEvent(service, idOf(first, QStringLiteral("beta.txt")), QStringLiteral("clicked"));
    EXPECT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
}

// A host places its drawing of a menu by the rows it holds, before it asks for any (the LXQt panel): a
// folder that grew meanwhile would open over a bottom panel. The host is told of the files that came while
// the menu was closed and had let go of its rows, or while a drawing dismissed without a word still held it
// open, before it opens the menu again.
TEST_F(StatusNotifierFolderItemTest, AHostIsToldOfFilesThatCameWhileItsMenuWasClosedBeforeItOpensItAgain) {
    const Folder folder = storeFolder(QStringLiteral("Docs"), {QStringLiteral("alpha.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    const auto controller = items.folderItem(folder.id)->folderController();
    const auto &menu = items.folderItem(folder.id)->coordinator().menu();
    QSignalSpy layouts(trayItemOf(items, folder).notifierItem()->menuExporter()->adaptor(),
                       &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    // Read a level at a time, as the LXQt panel reads it.
    const auto rows = [&] {
        return labels(layoutIn(callMenu(service, QStringLiteral("GetLayout"), {0, 1, QStringList()})));
    };
    const auto toldOfRoot = [&] {
        return std::any_of(layouts.begin(), layouts.end(),
                           [](const QList<QVariant> &arguments) { return arguments.at(1).toInt() == 0; });
    };

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    ASSERT_TRUE(rows().contains(QStringLiteral("alpha.txt")));
    sendEvent(service, 0, QStringLiteral("closed"));
    ASSERT_TRUE(processEventsUntil([&] { return !controller->isMenuOpen() && menu->isEmpty(); }));
    layouts.clear();
    writeFile(QStringLiteral("Docs/beta.txt"));
    ASSERT_TRUE(processEventsUntil(toldOfRoot)) << "the host holding the closed menu was not told of a file";
    EXPECT_TRUE(rows().contains(QStringLiteral("beta.txt")));

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    ASSERT_TRUE(rows().contains(QStringLiteral("beta.txt")));
    layouts.clear();
    writeFile(QStringLiteral("Docs/gamma.txt"));
    ASSERT_TRUE(processEventsUntil(toldOfRoot))
        << "the host was not told of a file come while it held the menu";
    EXPECT_FALSE(controller->isMenuOpen());
    EXPECT_TRUE(rows().contains(QStringLiteral("gamma.txt")));
}

namespace {

// The host's ids of a layout's rows, by label.
std::map<QString, int> idsByLabel(const DBusMenuLayoutItem &parent) {
    std::map<QString, int> ids;
    for (const auto &row : parent.children)
        ids.emplace(row.properties.value(QStringLiteral("label")).toString(), row.id);
    return ids;
}

bool isSameDirectory(const QUrl &url, const QString &path) {
    return QFileInfo(url.toLocalFile()).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
}

} // namespace

// A host opening the menu again and again, as the panels do (told it closed, or not): a row that did not
// change keeps its id, in the root and in a file's submenu, and across a file added. A row
// with a new id moves in GNOME Shell's drawing and collapses the file it expanded. The row that counts
// what the host is not given is a row like any other, and opens the folder.
TEST_F(StatusNotifierFolderItemTest, RowsKeepTheirIdsAcrossOpeningsAndAFileAddedAndTheSummaryOpensTheFolder) {
    const InstalledFileActions fileActions;
    constexpr int kHostRows = int(platform::desktop::StatusNotifierItem::kMostHostRows);
    for (const int size : {50, 3000, 10000}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("Docs%1").arg(size);
        const Folder folder = storeFolder(name, numberedFiles(size));
        {
            QFile written(m_root.filePath(name + QStringLiteral("/file 00001.txt")));
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            written.write("written as it was made\n");
        }
        MenuBarItems items;
        const QString service = serviceOf(items, folder);
        const auto openRoot = [&](bool sayClosed) {
            if (sayClosed)
                sendEvent(service, 0, QStringLiteral("closed"));
            callMenu(service, QStringLiteral("AboutToShow"), {0});
            return layoutIn(callMenu(service, QStringLiteral("GetLayout"), {0, 1, QStringList()}));
        };
        // The file's submenu once its details are read: kind, dates and their separators all there.
        const auto openFile = [&](int file) {
            DBusMenuLayoutItem submenu;
            EXPECT_TRUE(processEventsUntil([&] {
                callMenu(service, QStringLiteral("AboutToShow"), {file});
                submenu = layout(service, file);
                return std::any_of(submenu.children.begin(), submenu.children.end(), [](const auto &row) {
                    return row.properties.value(QStringLiteral("label"))
                        .toString()
                        .startsWith(QStringLiteral("Modified: "));
                });
            })) << qPrintable(labels(submenu).join(u'|'));
            return submenu;
        };

        const DBusMenuLayoutItem first = openRoot(false);
        ASSERT_GT(first.children.size(), std::min(size, kHostRows))
            << qPrintable(labels(first).mid(0, 3).join(u'|'));
        for (const bool sayClosed : {true, false, true}) {
            const DBusMenuLayoutItem again = openRoot(sayClosed);
            EXPECT_EQ(labels(again), labels(first));
            EXPECT_EQ(childIds(again), childIds(first)) << "closed first: " << sayClosed;
        }
        // A host that reads the layout before AboutToShow has its answer, while the rows are listed again.
        const auto together =
            m_host.callTogether(service, kestrova::testing::kMenuPath, kestrova::testing::kDBusMenu,
                                {{QStringLiteral("Event"), eventArguments(0, QStringLiteral("closed"))},
                                 {QStringLiteral("AboutToShow"), {0}},
                                 {QStringLiteral("GetLayout"), {0, 1, QStringList()}}});
        ASSERT_TRUE(together[1] && together[2]);
        // What it read while the rows were listed again holds no row under a new id; told to read again,
        // it finds every row as it was.
        for (const int id : childIds(layoutIn(*together[2])))
            EXPECT_TRUE(childIds(first).contains(id)) << id;
        const bool readAgain = together[1]->arguments().value(0).toBool();
        const DBusMenuLayoutItem shown =
            readAgain ? layoutIn(callMenu(service, QStringLiteral("GetLayout"), {0, 1, QStringList()}))
                      : layoutIn(*together[2]);
        EXPECT_EQ(childIds(shown), childIds(first)) << "told to read again: " << readAgain;
        const int file = idOf(first, QStringLiteral("file 00001.txt"));
        ASSERT_GT(file, 0);
        const DBusMenuLayoutItem submenu = openFile(file);
        const QStringList details = labels(submenu);
        EXPECT_FALSE(details.contains(QStringLiteral("Modified: Never"))) << qPrintable(details.join(u'|'));
        for (int opening = 0; opening < 3; ++opening) {
            openRoot(opening % 2 == 0);
            const DBusMenuLayoutItem again = openFile(file);
            EXPECT_EQ(labels(again), details);
            EXPECT_EQ(childIds(again), childIds(submenu)) << "file opening " << opening;
        }

        // A file added in front: every row the host still has keeps its id, the file's submenu too.
        writeFile(name + QStringLiteral("/file 00000.txt"));
        DBusMenuLayoutItem grown;
        ASSERT_TRUE(processEventsUntil([&] {
            grown = openRoot(true);
            return idOf(grown, QStringLiteral("file 00000.txt")) > 0;
        }));
        const auto before = idsByLabel(first);
        for (const auto &[label, id] : idsByLabel(grown)) {
            if (const auto was = before.find(label); was != before.end()) {
                EXPECT_EQ(id, was->second) << qPrintable(label);
            }
        }
        EXPECT_EQ(labels(openFile(file)), details);

        if (size <= kHostRows)
            continue;
        // The count of what the host is not given answers every call, and opens the folder when chosen.
        const DBusMenuLayoutItem &summary = grown.children.back();
        const auto fileRows =
            std::count_if(grown.children.begin(), grown.children.end(), [](const auto &row) {
                return row.properties.value(QStringLiteral("label"))
                    .toString()
                    .startsWith(QStringLiteral("file "));
            });
        const QString count = QStringLiteral("%1 Excluded Items").arg(size + 1 - fileRows);
        EXPECT_EQ(summary.properties.value(QStringLiteral("label")).toString(), count);
        EXPECT_NE(summary.properties.value(QStringLiteral("enabled")), QVariant(false));
        const auto properties = qdbus_cast<platform::desktop::DBusMenuItemPropertiesList>(
            callMenu(service, QStringLiteral("GetGroupProperties"),
                     {QVariant::fromValue(QList<int>{summary.id}), QStringList()})
                .arguments()
                .value(0));
        ASSERT_EQ(properties.size(), 1);
        EXPECT_EQ(properties.front().properties.value(QStringLiteral("label")).toString(), count);
        EXPECT_EQ(callMenu(service, QStringLiteral("AboutToShow"), {summary.id}).type(),
                  QDBusMessage::ReplyMessage);
        m_workspace.workspace().requests.clear();
        sendEvent(service, summary.id, QStringLiteral("clicked"));
        ASSERT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
        EXPECT_EQ(m_workspace.workspace().requests.front().first, QStringLiteral("open"));
        EXPECT_TRUE(isSameDirectory(m_workspace.workspace().requests.front().second, m_root.filePath(name)));
    }
}

// GNOME Shell's host: it keeps its rows by id, reads the whole menu again at every LayoutUpdated, and
// draws a file's submenu in place once the person expands the file's row (AboutToShow on the row). In a
// folder of any size, the submenu it draws is the file's every action and its details.
TEST_F(StatusNotifierFolderItemTest, AFileSubmenuExpandedInPlaceIsWholeInAFolderOfAnySize) {
    const InstalledFileActions fileActions;
    kestrova::testing::ScopedInMemoryPasteboard pasteboard;
    for (const int size : {2000, 2500, 10000}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("Whole%1").arg(size);
        const Folder folder = storeFolder(name, numberedFiles(size));
        MenuBarItems items;
        const QString service = serviceOf(items, folder);
        auto *exporter = trayItemOf(items, folder).notifierItem()->menuExporter();
        exporter->setKeepsShapeOfOpenRows(true);
        exporter->setMostRowsPerMenu(20);
        QSignalSpy layouts(exporter->adaptor(), &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
        QSignalSpy properties(exporter->adaptor(),
                              &platform::desktop::DBusMenuAdaptor::ItemsPropertiesUpdated);
        kestrova::testing::RowKeepingMenuHost host;
        qsizetype heardProperties = 0;
        qsizetype heardLayouts = 0;
        const auto hearProperties = [&] {
            for (; heardProperties < properties.count(); ++heardProperties)
                host.hear(properties[heardProperties]
                              .value(0)
                              .value<platform::desktop::DBusMenuItemPropertiesList>(),
                          properties[heardProperties]
                              .value(1)
                              .value<platform::desktop::DBusMenuItemPropertyNamesList>());
        };
        // What it is told, in the order it is told; the whole menu read again after a new layout, and what
        // it was told while it read, which reached it before the answer.
        const auto hearAll = [&] {
            hearProperties();
            if (heardLayouts < layouts.count()) {
                heardLayouts = layouts.count();
                host.read(layout(service));
            }
            hearProperties();
        };

        host.read(layout(service));
        const auto opening =
            m_host.callTogether(service, kMenuPath, kestrova::testing::kDBusMenu,
                                {{QStringLiteral("Event"), eventArguments(0, QStringLiteral("opened"))},
                                 {QStringLiteral("AboutToShow"), {0}}});
        ASSERT_TRUE(opening[0] && opening[1]);
        hearAll();
        if (opening[1]->arguments().value(0).toBool())
            host.read(layout(service));
        const int file = idOf(layout(service), QStringLiteral("file 00001.txt"));
        ASSERT_GT(file, 0);
        const auto controller = items.folderItem(folder.id)->folderController();
        ASSERT_TRUE(processEventsUntil([&] {
            hearAll();
            return !controller->isMenuOpen();
        }));
        const auto expanding =
            m_host.callTogether(service, kMenuPath, kestrova::testing::kDBusMenu,
                                {{QStringLiteral("AboutToShow"), {file}},
                                 {QStringLiteral("Event"), eventArguments(file, QStringLiteral("opened"))}});
        ASSERT_TRUE(expanding[0] && expanding[1]);
        if (expanding[0]->arguments().value(0).toBool())
            host.read(layout(service));
        const QStringList actions{"Show in File Manager", "Move to Trash", "Copy", "Copy Path"};
        const auto isWhole = [&] {
            const QStringList shown = host.shown(file);
            return std::all_of(actions.begin(), actions.end(),
                               [&](const QString &action) { return shown.contains(action); }) &&
                   !shown.filter(QRegularExpression(QStringLiteral("^Modified: "))).isEmpty();
        };
        EXPECT_TRUE(processEventsUntil([&] {
            hearAll();
            return isWhole();
        })) << qPrintable(host.shown(file).join(u'|'));

        // The person looks at it for a while: the host asks nothing meanwhile, and the model's menus
        // close. A file added then is a new layout, which the host reads whole again.
        ASSERT_TRUE(processEventsUntil([&] { return !controller->isMenuOpen(); }));
        writeFile(name + QStringLiteral("/file 00000.txt"));
        EXPECT_TRUE(processEventsUntil([&] {
            hearAll();
            return host.shown().contains(QStringLiteral("file 00000.txt")) && isWhole();
        })) << qPrintable(host.shown().mid(0, 4).join(u'|') + u'/' + host.shown(file).join(u'|'));
        // As a host reading the submenu afresh draws it, Open With among its rows.
        const QStringList afresh = kestrova::testing::RowKeepingMenuHost::shownIn(layout(service, file));
        EXPECT_TRUE(afresh.contains(QStringLiteral("Open With"))) << qPrintable(afresh.join(u'|'));
        hearAll();
        EXPECT_EQ(host.shown(file).join(u'|').toStdString(), afresh.join(u'|').toStdString());
        // What it draws there works: Copy Path copies the file's path.
        const int copyPath = host.idOf(file, QStringLiteral("Copy Path"));
        ASSERT_GT(copyPath, 0);
        sendEvent(service, copyPath, QStringLiteral("clicked"));
        EXPECT_TRUE(processEventsUntil([&] {
            const auto copied = pasteboard.pasteboard().pasteboardItems();
            return copied.size() == 1 && copied[0]
                                             .string(QString::fromLatin1(platform::PasteboardType::string))
                                             .endsWith(name + QStringLiteral("/file 00001.txt"));
        }));
    }
}

// An item limit of 0 leaves every entry out: the menu says how many, and that row opens the folder.
TEST_F(StatusNotifierFolderItemTest, AnItemLimitOfZeroShowsTheSummaryOfEveryEntryNotEmpty) {
    const InstalledFileActions fileActions;
    Folder folder = makeFolder(QStringLiteral("Six"));
    folder.itemLimit = 0;
    for (int index = 0; index < 6; ++index)
        writeFile(QStringLiteral("Six/entry %1.txt").arg(index));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);

    callMenu(service, QStringLiteral("AboutToShow"), {0});
    const DBusMenuLayoutItem root = layout(service);
    const int summary = idOf(root, QStringLiteral("6 Excluded Items"));
    ASSERT_GT(summary, 0) << qPrintable(labels(root).join(u'|'));
    EXPECT_FALSE(labels(root).contains(QStringLiteral("Empty")));
    sendEvent(service, summary, QStringLiteral("clicked"));
    ASSERT_TRUE(processEventsUntil([&] { return !m_workspace.workspace().requests.empty(); }));
    EXPECT_TRUE(isSameDirectory(m_workspace.workspace().requests.front().second,
                                m_root.filePath(QStringLiteral("Six"))));
}

// KDE Plasma's sequence: the host reads a menu a level at a time and places a submenu by the rows it holds
// of it when it first shows it, then grows it where it is as more come, off the screen. Told of the
// submenus of the menu it opens, it holds each whole before it shows it. A host that reads every level
// at once is told of none.
// Plasma's host keeps the rows it read by id: a row first read hidden, as a file's kind and first date are
// until its details are read, shows there only when it is told the row lost its `visible`.
TEST_F(StatusNotifierFolderItemTest, AHostKeepingItsRowsByIdDrawsAFilesKindAndEveryDateRowAsOthersDo) {
    const InstalledFileActions fileActions;
    const Folder folder = storeFolder(QStringLiteral("Kept"), {QStringLiteral("plan.txt")});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    auto *adaptor = trayItemOf(items, folder).notifierItem()->menuExporter()->adaptor();
    QSignalSpy layouts(adaptor, &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    QSignalSpy properties(adaptor, &platform::desktop::DBusMenuAdaptor::ItemsPropertiesUpdated);
    const auto readLevel = [&](int parent) {
        return layoutIn(callMenu(service, QStringLiteral("GetLayout"), {parent, 1, QStringList()}));
    };
    const int plan = idOf(readLevel(0), QStringLiteral("plan.txt"));
    ASSERT_GT(plan, 0);

    // Read as Plasma reads: the menu opened, the file's submenu offered ahead read at once, before the
    // file's details are there; then what it is told, in the order it is told.
    kestrova::testing::RowKeepingMenuHost host;
    sendEvent(service, 0, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    host.read(readLevel(plan));
    qsizetype heardProperties = 0;
    qsizetype heardLayouts = 0;
    const auto hasDates = [](const QStringList &shown) {
        return !shown.filter(QRegularExpression(QStringLiteral("^Created: "))).isEmpty();
    };
    // Signals sent while the host read reach it before the answer: heard at once, as the rows they name
    // are the rows it kept.
    const auto hearProperties = [&] {
        for (; heardProperties < properties.count(); ++heardProperties)
            host.hear(
                properties[heardProperties].value(0).value<platform::desktop::DBusMenuItemPropertiesList>(),
                properties[heardProperties]
                    .value(1)
                    .value<platform::desktop::DBusMenuItemPropertyNamesList>());
    };
    ASSERT_TRUE(processEventsUntil([&] {
        hearProperties();
        bool told = false;
        for (; heardLayouts < layouts.count(); ++heardLayouts)
            told = told || layouts[heardLayouts].value(1).toInt() == plan;
        if (told)
            host.read(readLevel(plan));
        hearProperties();
        return hasDates(host.shown(plan));
    })) << qPrintable(host.shown(plan).join(u'|'));

    // The kind and every date row, as a host reading the submenu afresh draws them.
    const QStringList afresh = kestrova::testing::RowKeepingMenuHost::shownIn(readLevel(plan));
    hearProperties();
    EXPECT_EQ(host.shown(plan).join(u'|').toStdString(), afresh.join(u'|').toStdString());
    EXPECT_EQ(afresh.filter(QRegularExpression(QStringLiteral("^(Opened|Added|Modified|Created): "))).size(),
              4)
        << qPrintable(afresh.join(u'|'));
    EXPECT_EQ(afresh.filter(QStringLiteral("  —  ")).size(), 1) << qPrintable(afresh.join(u'|'));
}

TEST_F(StatusNotifierFolderItemTest, AHostReadingALevelAtATimeHoldsEachSubmenuWholeBeforeItFirstShowsIt) {
    const InstalledFileActions fileActions;
    const Folder levels = makeFolder(QStringLiteral("Levels"));
    writeFile(QStringLiteral("Levels/alpha.txt"));
    QDir(m_root.path()).mkpath(QStringLiteral("Levels/inner"));
    writeFile(QStringLiteral("Levels/inner/deep.txt"));
    const Folder whole = makeFolder(QStringLiteral("Whole"));
    writeFile(QStringLiteral("Whole/beta.txt"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{levels, whole});
    MenuBarItems items;
    const auto told = [](const QSignalSpy &updates) {
        QSet<int> ids;
        for (const QList<QVariant> &update : updates)
            ids << update.value(1).toInt();
        return ids;
    };

    const QString service = serviceOf(items, levels);
    QSignalSpy updates(trayItemOf(items, levels).notifierItem()->menuExporter()->adaptor(),
                       &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    const auto readLevel = [&](int parent) {
        return layoutIn(callMenu(service, QStringLiteral("GetLayout"), {parent, 1, QStringList()}));
    };
    const DBusMenuLayoutItem root = readLevel(0);
    const int alpha = idOf(root, QStringLiteral("alpha.txt"));
    const int inner = idOf(root, QStringLiteral("inner"));
    ASSERT_GT(alpha, 0) << qPrintable(labels(root).join(u'|'));
    ASSERT_GT(inner, 0) << qPrintable(labels(root).join(u'|'));
    sendEvent(service, 0, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    EXPECT_TRUE(told(updates).contains(alpha));
    EXPECT_TRUE(told(updates).contains(inner));
    // Read as it is told, as often as it is told, before the person reaches the rows: the file's details,
    // read meanwhile, come with their rows.
    DBusMenuLayoutItem held;
    ASSERT_TRUE(processEventsUntil([&] {
        held = readLevel(alpha);
        return labels(held).contains(QStringLiteral("Move to Trash")) &&
               !labels(held).filter(QRegularExpression(QStringLiteral("^Modified: "))).isEmpty();
    })) << qPrintable(labels(held).join(u'|'));
    ASSERT_TRUE(processEventsUntil([&] {
        return labels(readLevel(inner)).contains(QStringLiteral("deep.txt"));
    })) << qPrintable(labels(readLevel(inner)).join(u'|'));

    // The file's submenu, first shown, is the one it holds: nothing under it is added or goes.
    sendEvent(service, alpha, QStringLiteral("opened"));
    callMenu(service, QStringLiteral("AboutToShow"), {alpha});
    const DBusMenuLayoutItem shown = readLevel(alpha);
    EXPECT_EQ(childIds(shown), childIds(held));
    EXPECT_EQ(labels(shown), labels(held));

    // The menu closes, and the folder's submenu gives its rows back to list them afresh at its next
    // opening. The host reads again what it is told changed; when the person opens the folder's row in the
    // menu opened again, it holds the rows it then shows.
    const QStringList listed = labels(readLevel(inner));
    QStringList innerHeld = listed;
    qsizetype read = updates.count();
    const auto readAsTold = [&] {
        for (; read < updates.count(); ++read) {
            if (updates[read].value(1).toInt() == inner)
                innerHeld = labels(readLevel(inner));
        }
        return innerHeld == listed;
    };
    sendEvent(service, 0, QStringLiteral("closed"));
    callMenu(service, QStringLiteral("AboutToShow"), {0});
    sendEvent(service, 0, QStringLiteral("opened"));
    ASSERT_TRUE(processEventsUntil(readAsTold)) << qPrintable(innerHeld.join(u'|'));
    const QStringList shownAtOnce = innerHeld;
    callMenu(service, QStringLiteral("AboutToShow"), {inner});
    ASSERT_TRUE(processEventsUntil(readAsTold)) << qPrintable(innerHeld.join(u'|'));
    EXPECT_EQ(shownAtOnce, innerHeld);

    const QString other = serviceOf(items, whole);
    QSignalSpy otherUpdates(trayItemOf(items, whole).notifierItem()->menuExporter()->adaptor(),
                            &platform::desktop::DBusMenuAdaptor::LayoutUpdated);
    const int beta = idOf(layout(other), QStringLiteral("beta.txt"));
    ASSERT_GT(beta, 0);
    sendEvent(other, 0, QStringLiteral("opened"));
    callMenu(other, QStringLiteral("AboutToShow"), {0});
    EXPECT_FALSE(told(otherUpdates).contains(beta));
}

// How hosts send a chosen row: GNOME Shell "clicked" then "closed" on the root, LXQt's panel "closed" then
// "clicked", the Xfce panel both in one EventGroup, each the moment after the other; or the menu closed in
// the application well before the click comes (the host said so, or was silent for long), the folder
// perhaps listed again meanwhile for a program that read the menu. Whatever comes around the click, the row
// the host shows runs: the count of the entries left out opens the folder, a file's row the file, and a row
// of a file's submenu does what it says.
TEST_F(StatusNotifierFolderItemTest, AChosenRowRunsWhateverTheHostSendsAroundItsClick) {
    const InstalledFileActions fileActions;
    using platform::desktop::DBusMenuEvent;
    using platform::desktop::DBusMenuEventList;
    struct Sequence {
        QString method;
        QStringList events;
        // Before the click, once the menu closed: nothing, the menu lets its rows go, or then the menu is
        // read again.
        enum class Between { nothing, rowsLetGo, readAgain } between = Between::nothing;
    };
    const std::vector<Sequence> sequences{
        {QStringLiteral("Event"), {QStringLiteral("clicked"), QStringLiteral("closed")}},
        {QStringLiteral("Event"), {QStringLiteral("closed"), QStringLiteral("clicked")}},
        {QStringLiteral("EventGroup"), {QStringLiteral("clicked"), QStringLiteral("closed")}},
        {QStringLiteral("EventGroup"), {QStringLiteral("closed"), QStringLiteral("clicked")}},
        {QStringLiteral("Event"),
         {QStringLiteral("closed"), QStringLiteral("clicked")},
         Sequence::Between::rowsLetGo},
        {QStringLiteral("Event"),
         {QStringLiteral("closed"), QStringLiteral("clicked")},
         Sequence::Between::readAgain}};
    for (const int size : {50, 3000, 10000}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("Chosen%1").arg(size);
        Folder folder = makeFolder(name);
        for (int index = 1; index <= size; ++index)
            writeFile(name + QStringLiteral("/file %1.txt").arg(index, 5, 10, QLatin1Char('0')));
        // A short folder leaves entries out by its own limit; a long one past the rows a host is given.
        if (size == 50)
            folder.itemLimit = 20;
        Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
        MenuBarItems items;
        const QString service = serviceOf(items, folder);
        const auto &menu = items.folderItem(folder.id)->coordinator().menu();
        const QString directory = m_root.filePath(name);
        const QString file = directory + QStringLiteral("/file 00002.txt");

        // Opened as GNOME Shell opens it; a file's submenu expanded in it.
        const auto open = [&](int id) {
            callMenu(service, QStringLiteral("AboutToShow"), {id});
            sendEvent(service, id, QStringLiteral("opened"));
            return layout(service, id);
        };
        const auto countRow = [](const DBusMenuLayoutItem &root) {
            for (const auto &row : root.children) {
                if (row.properties.value(QStringLiteral("label"))
                        .toString()
                        .endsWith(QStringLiteral(" Excluded Items")))
                    return row.id;
            }
            return -1;
        };
        struct Row {
            QString name;
            std::function<int()> open;
            QString request;
            QString path;
        };
        const std::vector<Row> rows{
            {QStringLiteral("count"), [&] { return countRow(open(0)); }, QStringLiteral("open"), directory},
            {QStringLiteral("file"), [&] { return idOf(open(0), QStringLiteral("file 00002.txt")); },
             QStringLiteral("open"), file},
            {QStringLiteral("file's submenu"),
             [&] {
                 const int row = idOf(open(0), QStringLiteral("file 00002.txt"));
                 return row > 0 ? idOf(open(row), QStringLiteral("Show in File Manager")) : -1;
             },
             QStringLiteral("reveal"), file}};
        for (const Row &row : rows) {
            for (const Sequence &sequence : sequences) {
                SCOPED_TRACE(qPrintable(row.name + u' ' + sequence.method + u' ' +
                                        sequence.events.join(u',') + u' ' +
                                        QString::number(int(sequence.between))));
                auto &requests = m_workspace.workspace().requests;
                requests.clear();
                const int id = row.open();
                ASSERT_GT(id, 0) << qPrintable(labels(layout(service)).join(u'|'));
                const auto eventOf = [&](const QString &eventId) {
                    return DBusMenuEvent{eventId == QLatin1String("clicked") ? id : 0, eventId,
                                         QDBusVariant(QString()), 0};
                };
                if (sequence.method == QLatin1String("EventGroup")) {
                    DBusMenuEventList events;
                    for (const QString &eventId : sequence.events)
                        events.append(eventOf(eventId));
                    const QDBusMessage reply =
                        callMenu(service, sequence.method, {QVariant::fromValue(events)});
                    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
                } else if (sequence.between != Sequence::Between::nothing) {
                    // The rows go a turn after the menu closed, and may be listed again at once.
                    ASSERT_FALSE(menu->items().empty());
                    const auto firstRow = menu->items().front();
                    const auto rowsLetGo = [&] {
                        return menu->items().empty() || menu->items().front() != firstRow;
                    };
                    for (const QString &eventId : sequence.events) {
                        if (eventId != sequence.events.front()) {
                            ASSERT_TRUE(processEventsUntil(rowsLetGo));
                            if (sequence.between == Sequence::Between::readAgain)
                                layout(service);
                        }
                        const QDBusMessage reply =
                            callMenu(service, sequence.method, eventArguments(eventOf(eventId).id, eventId));
                        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                            << qPrintable(reply.errorMessage());
                    }
                } else {
                    std::vector<std::pair<QString, QVariantList>> calls;
                    for (const QString &eventId : sequence.events)
                        calls.emplace_back(sequence.method, eventArguments(eventOf(eventId).id, eventId));
                    for (const auto &reply :
                         m_host.callTogether(service, kMenuPath, kestrova::testing::kDBusMenu, calls)) {
                        EXPECT_TRUE(reply && reply->type() == QDBusMessage::ReplyMessage);
                    }
                }
                ASSERT_TRUE(processEventsUntil([&] { return !requests.empty(); }));
                EXPECT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests.front().first, row.request);
                EXPECT_EQ(QFileInfo(requests.front().second.toLocalFile()).canonicalFilePath(),
                          QFileInfo(row.path).canonicalFilePath());
            }
        }
    }
}
