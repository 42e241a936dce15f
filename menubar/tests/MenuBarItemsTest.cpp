/*
 * Tests MenuBarItems: the stored folder list in Defaults becomes one status item per visible
 * folder, in stored order. A single main item appears instead when no folder is visible or when
 * folders are shown inside one menu. Tests write Defaults and then pump the event loop until the
 * items catch up, because changes reach the tray on later turns and, for long lists, in slices.
 * Other tests drive clicks, shortcuts, configuration windows installed through ScreenHooks, and
 * key monitors installed through FolderMenuHooks. The fixture resets the folder keys after each
 * test; shortcuts written to the standard defaults are removed by each test itself.
 */
#include "menubar/FolderChangeWatch.h"
#include "menubar/FolderController.h"
#include "menubar/FolderMenuBarItem.h"
#include "menubar/MainMenuBarItem.h"
#include "menubar/MenuBarItems.h"
#include "menubar/ScreenHooks.h"

#include "foundation/json/JsonText.h"
#include "platform/defaults/UserDefaults.h"

#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeStatusBar.h"
#include "platform/testing/ImageInk.h"
#include "store/BookmarkData.h"
#include "store/DefaultsKeys.h"
#include "store/ShortkeelHandlers.h"
#include "store/testing/FakeShortcutService.h"
#include "ui-kit/menus/KvMenu.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::platform::Modifier;
using kestrova::platform::StatusItemClick;
using kestrova::testing::inkBounds;
using kestrova::testing::processEventsUntil;
using kestrova::testing::ScopedFakeStatusBar;

namespace {

// The fixture gives each test a fresh fake status bar and a temporary root under which folder
// directories are made.
class MenuBarItemsTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp stops the test before any folder is made in an invalid directory.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    // Clears the two keys the tests write, so one test's folders or menu mode never reach the
    // next.
    void TearDown() override {
        Defaults::Keys::folders().reset();
        Defaults::Keys::showFoldersInMenu().reset();
    }

    // Creates the directory first so the bookmark points at something that exists. Every call
    // draws a new UUID, so two calls for one path give distinct records, which is how the twins
    // test gets two folders of the same place.
    Folder makeFolder(const QString &name, bool isVisible = true) {
        QDir(m_root.path()).mkpath(name);
        Folder folder(QUuid::createUuid(),
                      SandboxURLBookmark(BookmarkData::create(QUrl::fromLocalFile(m_root.filePath(name)))));
        folder.isVisible = isVisible;
        return folder;
    }

    // Keeps input order, so comparing results checks order as well as membership.
    static std::vector<QUuid> ids(const std::vector<Folder> &folders) {
        std::vector<QUuid> result;
        for (const Folder &folder : folders)
            result.push_back(folder.id);
        return result;
    }

    // Stores `folders` and waits until the items follow.
    static void store(MenuBarItems &items, const std::vector<Folder> &folders) {
        Defaults::set(Defaults::Keys::folders(), folders);
        const auto wanted = ids(MenuBarItems::visibleFolders(folders));
        // Waits for both conditions: the folder item ids match the visible ids in order, and the
        // main item exists exactly when no folder is visible.
        EXPECT_TRUE(processEventsUntil([&] {
            return items.folderItemIds() == wanted && (wanted.empty() == (items.mainItem() != nullptr));
        }));
    }

    ScopedFakeStatusBar m_bar;
    QTemporaryDir m_root;
};

// created keeps weak references to every item ever made. Items of removed folders have expired, so
// only the rest count. For example, three made and one removed gives 2.
std::size_t liveStatusItems(ScopedFakeStatusBar &bar) {
    return std::count_if(bar.statusBar().created.begin(), bar.statusBar().created.end(),
                         [](const auto &weak) { return !weak.expired(); });
}

} // namespace

TEST_F(MenuBarItemsTest, FolderItemsFollowTheStoredList) {
    MenuBarItems items;
    // Nothing stored: the main item alone.
    ASSERT_NE(items.mainItem(), nullptr);
    EXPECT_EQ(liveStatusItems(m_bar), 1u);

    Folder a = makeFolder(QStringLiteral("a"));
    Folder b = makeFolder(QStringLiteral("b"), false);
    Folder c = makeFolder(QStringLiteral("c"));
    // b is hidden, so two items appear and the main item goes away.
    store(items, {a, b, c});
    EXPECT_EQ(items.mainItem(), nullptr);
    EXPECT_EQ(items.folderItemIds(), (std::vector<QUuid>{a.id, c.id}));
    EXPECT_EQ(liveStatusItems(m_bar), 2u);
    auto *itemA = items.folderItem(a.id);
    auto *itemC = items.folderItem(c.id);
    ASSERT_NE(itemA, nullptr);
    // The autosave name is the folder's UUID without braces, so the tray can remember each
    // folder's place.
    EXPECT_EQ(itemA->coordinator().statusItem()->autosaveName(), a.id.toString(QUuid::WithoutBraces));
    // created counts every item ever made. Growth of exactly one later proves that reordering
    // reused the existing items.
    const std::size_t createdBefore = m_bar.statusBar().created.size();

    // Reordering keeps every item; showing b adds one, and only one.
    b.isVisible = true;
    store(items, {c, b, a});
    EXPECT_EQ(items.folderItemIds(), (std::vector<QUuid>{c.id, b.id, a.id}));
    EXPECT_EQ(items.folderItem(a.id), itemA);
    EXPECT_EQ(items.folderItem(c.id), itemC);
    EXPECT_EQ(m_bar.statusBar().created.size(), createdBefore + 1);

    // Editing one folder redraws that item only.
    const QString titleOfC = itemC->coordinator().statusItem()->title();
    a.customTitle = QStringLiteral("Renamed");
    a.menuBarItemStyle = Folder::MenuBarItemStyle::title;
    store(items, {c, b, a});
    EXPECT_TRUE(processEventsUntil(
        [&] { return itemA->coordinator().statusItem()->title() == QStringLiteral("Renamed"); }));
    // Shown by its title alone, drawn into the icon: never an empty slot.
    EXPECT_FALSE(inkBounds(itemA->coordinator().statusItem()->image().render(22)).isEmpty());
    EXPECT_EQ(itemC->coordinator().statusItem()->title(), titleOfC);
    EXPECT_EQ(m_bar.statusBar().created.size(), createdBefore + 1);

    // Removing and hiding take their items off the tray; hiding the last brings back the main item.
    store(items, {c, a});
    // Dropping b from the list removes its item; a and c remain.
    EXPECT_EQ(liveStatusItems(m_bar), 2u);
    c.isVisible = false;
    a.isVisible = false;
    store(items, {c, a});
    ASSERT_NE(items.mainItem(), nullptr);
    // Once every folder is hidden, the main item returns in its ordinary mode, not in
    // folders-in-menu mode.
    EXPECT_FALSE(items.mainItem()->showFoldersInMenu());
    EXPECT_EQ(liveStatusItems(m_bar), 1u);
}

// Many folders: their items come a slice at a time, and a change stored before the last one is made is
// what the tray ends with: every visible folder once, in stored order, each folder watched on disk once.
TEST_F(MenuBarItemsTest, ManyFoldersFollowAChangeStoredWhileTheirItemsAreMade) {
    std::vector<Folder> folders;
    // 400 folders, enough that their items are made in several slices.
    for (int index = 0; index < 400; ++index)
        folders.push_back(makeFolder(QStringLiteral("folder %1").arg(index)));
    Defaults::set(Defaults::Keys::folders(), folders);
    // The items are created after the list is stored, so the constructor itself begins making
    // folder items.
    MenuBarItems items;
    // The first slice is made synchronously in the constructor.
    ASSERT_FALSE(items.folderItemIds().empty()) << "the first slice is made at once";

    // Every third folder hidden, two folders of the same place, the last one moved to the front, and one
    // record listed twice (a settings file edited by hand): it gets one item, where it is first listed.
    std::vector<Folder> changed = folders;
    // Hides indices 0, 3, 6 and so on, 134 folders in all.
    for (std::size_t index = 0; index < changed.size(); index += 3)
        changed[index].isVisible = false;
    // A second record for the directory of "folder 1", with its own id.
    Folder twin = makeFolder(QStringLiteral("folder 1"));
    changed.push_back(twin);
    // Rotating the reversed range by two moves the last two entries, folder 399 and the twin, to
    // the front in that order. Folder 399 is hidden because 399 is a multiple of 3, so the twin
    // becomes the first visible folder.
    std::rotate(changed.rbegin(), changed.rbegin() + 2, changed.rend());
    // The expected list is computed before the duplicate is appended, so the repeated record
    // should appear only at its first position.
    const std::vector<Folder> visible = MenuBarItems::visibleFolders(changed);
    // Appends a copy of the eighth visible folder with the same id, the hand-edited duplicate.
    changed.push_back(visible[7]);
    Defaults::set(Defaults::Keys::folders(), changed);
    // Waits for the count first, then checks exact order, so a stale slice from the old list would
    // fail the comparison.
    EXPECT_TRUE(processEventsUntil([&] { return items.folderItemIds().size() >= visible.size(); }));
    EXPECT_EQ(items.folderItemIds(), ids(visible));
    EXPECT_EQ(liveStatusItems(m_bar), visible.size());
    for (const Folder &folder : visible)
        EXPECT_NE(items.folderItem(folder.id), nullptr);
    // The twin and "folder 1" (index 1, visible) point at one directory, so the number of watches
    // is one less than the number of visible folders.
    EXPECT_EQ(FolderChangeWatch::watchedCount(), int(visible.size()) - 1) << "the twins share one watch";
}

TEST_F(MenuBarItemsTest, EveryStyleShowsTheFolderAndTheTrayNamesIt) {
    MenuBarItems items;
    Folder icon = makeFolder(QStringLiteral("Downloads"));
    Folder title = makeFolder(QStringLiteral("Work Notes"));
    title.menuBarItemStyle = Folder::MenuBarItemStyle::title;
    Folder other = makeFolder(QStringLiteral("Alpha"));
    other.menuBarItemStyle = Folder::MenuBarItemStyle::title;
    Folder both = makeFolder(QStringLiteral("Projects"));
    both.menuBarItemStyle = Folder::MenuBarItemStyle::iconAndTitle;
    // Covers the icon style, two title-style folders and one iconAndTitle folder.
    store(items, {icon, title, other, both});
    std::map<QString, QImage> drawn;
    for (const Folder &folder : {icon, title, other, both}) {
        const auto statusItem = items.folderItem(folder.id)->coordinator().statusItem();
        const QString name = folder.title();
        // Whatever the style, the tray title is the folder's title.
        EXPECT_EQ(statusItem->title(), name);
        EXPECT_TRUE(statusItem->isVisible());
        drawn[name] = statusItem->image().render(22);
        EXPECT_FALSE(inkBounds(drawn[name]).isEmpty()) << qPrintable(name);
    }
    // The two title-only drawings differ, which shows each drawing is made from its own text.
    EXPECT_NE(drawn[QStringLiteral("Work Notes")], drawn[QStringLiteral("Alpha")]);
    // Same symbol, but with the title's badge.
    EXPECT_NE(drawn[QStringLiteral("Downloads")], drawn[QStringLiteral("Projects")]);

    // A new title is drawn at once.
    other.customTitle = QStringLiteral("Zulu");
    // Only the custom title changes; the test then waits for both the tray title and the drawing
    // to follow.
    store(items, {icon, title, other, both});
    const auto renamed = items.folderItem(other.id)->coordinator().statusItem();
    EXPECT_TRUE(processEventsUntil([&] { return renamed->title() == QStringLiteral("Zulu"); }));
    EXPECT_NE(renamed->image().render(22), drawn[QStringLiteral("Alpha")]);
}

TEST_F(MenuBarItemsTest, FoldersInOneMenuShowTheMainItemWithFolderSubmenus) {
    const Folder a = makeFolder(QStringLiteral("Alpha"));
    const Folder hidden = makeFolder(QStringLiteral("Hidden"), false);
    Folder b = makeFolder(QStringLiteral("Beta"));
    // A red value of 0.8 becomes 204 in 8-bit ink (0.8 × 255), which is checked below.
    b.lightColor = platform::Color(0.8, 0.1, 0.1);
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{a, hidden, b});
    MenuBarItems items;
    // Waits for the two visible folders' items before switching the menu mode, so the switch
    // starts from the folder-items state.
    EXPECT_TRUE(processEventsUntil([&] { return liveStatusItems(m_bar) == 2u; }));

    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    ASSERT_TRUE(processEventsUntil([&] { return items.mainItem() != nullptr; }));
    // In folders-in-menu mode, folder items are removed and only the main item is left.
    EXPECT_TRUE(items.folderItemIds().empty());
    EXPECT_EQ(liveStatusItems(m_bar), 1u);
    EXPECT_TRUE(items.mainItem()->showFoldersInMenu());

    KvMenu menu;
    // Builds the menu directly, as the item would when opening. isFirstLaunch is false so that
    // only the ordinary rows appear.
    items.mainItem()->buildMenu(menu, /*isFirstLaunch=*/false);
    std::vector<QString> titles;
    for (const auto &item : menu.items())
        titles.push_back(item->isSeparator() ? QStringLiteral("-") : item->title());
    // A leading separator, the two visible folders, a separator and the title-less More item.
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("-"), QStringLiteral("Alpha"),
                                            QStringLiteral("Beta"), QStringLiteral("-"), QString()}));
    // A folder row holds a submenu, which fills when opened (see openSubmenu).
    EXPECT_NE(menu.items().at(1)->submenu(), nullptr);
    // A folder without a colour and the "…" of More are symbols, drawn in the ink of the menu they land
    // on; a folder's colour is its own.
    EXPECT_TRUE(menu.items().at(1)->isTemplateImage());
    // Beta carries its own colour, so its image is not a template.
    EXPECT_FALSE(menu.items().at(2)->isTemplateImage());
    EXPECT_EQ(kestrova::testing::strongestInk(menu.items().at(2)->image()).red(), 204);
    EXPECT_TRUE(menu.items().at(4)->isTemplateImage());

    Defaults::set(Defaults::Keys::showFoldersInMenu(), false);
    ASSERT_TRUE(processEventsUntil([&] { return items.mainItem() == nullptr; }));
    // The folders' items come back in slices of the event loop.
    EXPECT_TRUE(processEventsUntil([&] { return liveStatusItems(m_bar) == 2u; }));
    EXPECT_EQ(items.folderItemIds(), (std::vector<QUuid>{a.id, b.id}));
}

TEST_F(MenuBarItemsTest, ClicksOpenTheMenuUnlessAskingForTheFolder) {
    using Button = StatusItemClick::Button;
    // Only option alone, control alone or a right click asks for the folder. Command, and control
    // together with option, still open the menu.
    EXPECT_FALSE(FolderMenuBarItem::opensFolderInstead({}));
    EXPECT_FALSE(FolderMenuBarItem::opensFolderInstead({.modifiers = Modifier::command}));
    EXPECT_FALSE(FolderMenuBarItem::opensFolderInstead({.modifiers = Modifier::control | Modifier::option}));
    EXPECT_TRUE(FolderMenuBarItem::opensFolderInstead({.modifiers = Modifier::option}));
    EXPECT_TRUE(FolderMenuBarItem::opensFolderInstead({.modifiers = Modifier::control}));
    EXPECT_TRUE(FolderMenuBarItem::opensFolderInstead({.button = Button::right}));

    const Folder folder = makeFolder(QStringLiteral("Docs"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    auto statusItem = m_bar.item(0);
    statusItem->click();
    // The click opens the menu on a later turn, and the folder controller's flag follows the
    // status item.
    ASSERT_TRUE(processEventsUntil([&] { return statusItem->isMenuOpen(); }));
    EXPECT_TRUE(items.folderItem(folder.id)->folderController()->isMenuOpen());
    statusItem->closeMenu();
    ASSERT_TRUE(
        processEventsUntil([&] { return !items.folderItem(folder.id)->folderController()->isMenuOpen(); }));
    // Setting the controller's flag (a folder shortcut) opens the menu as well.
    items.folderItem(folder.id)->folderController()->setMenuOpen(true);
    EXPECT_TRUE(processEventsUntil([&] { return statusItem->isMenuOpen(); }));
    statusItem->closeMenu();
}

TEST_F(MenuBarItemsTest, AddingAFolderAppendsANewVisibleFolder) {
    const Folder existing = makeFolder(QStringLiteral("First"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{existing});
    QDir(m_root.path()).mkpath(QStringLiteral("Second"));
    const QUrl url = QUrl::fromLocalFile(m_root.filePath(QStringLiteral("Second")));
    MainMenuBarItem::addFolder(url, storedFoldersBinding());
    // Adding the same URL twice stores two records with distinct ids; no duplicate check is done.
    MainMenuBarItem::addFolder(url, storedFoldersBinding());
    const auto stored = Defaults::get(Defaults::Keys::folders());
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].id, existing.id);
    EXPECT_NE(stored[1].id, stored[2].id);
    EXPECT_FALSE(stored[1].id.isNull());
    ASSERT_TRUE(stored[1].urlBookmark.url());
    // Compared as QDir values, so a different spelling of the same local path still matches.
    EXPECT_EQ(QDir(stored[1].urlBookmark.url()->toLocalFile()), QDir(url.toLocalFile()));
    EXPECT_TRUE(stored[1].isVisible);

    KvMenu menu;
    // The app section begins with "Add Folder…" and, with no settings window installed, offers no
    // Settings row.
    MainMenuBarItem::appSection(storedFoldersBinding(), menu);
    ASSERT_FALSE(menu.items().empty());
    EXPECT_EQ(menu.items().front()->title(), QStringLiteral("Add Folder…"));
    // Without a settings window installed there is no row offering one.
    const auto settings = std::find_if(menu.items().begin(), menu.items().end(), [](const auto &item) {
        return item->title().startsWith(QStringLiteral("Settings…"));
    });
    EXPECT_EQ(settings, menu.items().end());
}

namespace {

// Records the configuration windows shown through the screen hooks; each lives while its item holds it.
struct ConfigurationWindows {
    // Installs a shared hook that records the folder id and keeps only a weak reference to each
    // window it returns. Each window therefore lives exactly as long as whoever holds the returned
    // pointer. The didClose callbacks are kept so tests can close a window by hand.
    ConfigurationWindows() {
        ScreenHooks::setShared({.showFolderConfiguration = [this](platform::Binding<Folder> folder,
                                                                  std::function<void()> didClose) {
            auto window = std::make_shared<QObject>();
            shown.push_back(folder.get().id);
            windows.push_back(window);
            closers.push_back(std::move(didClose));
            return window;
        }});
    }
    // Empties the shared hooks, so nothing later calls back into this destroyed object.
    ~ConfigurationWindows() { ScreenHooks::setShared({}); }
    // A window counts as open while some holder still keeps its pointer alive.
    bool isOpen(std::size_t index) const { return !windows.at(index).expired(); }

    std::vector<QUuid> shown;
    std::vector<std::weak_ptr<QObject>> windows;
    std::vector<std::function<void()>> closers;
};

// Stores the shortcut's JSON text as a string under the defaults key of the given shortcut name.
void storeShortcut(const QString &name, const Shortkeel::Shortcut &shortcut) {
    platform::UserDefaults::standard()->setObject(
        platform::PropertyListValue(QString::fromStdString(JsonText::encode(shortcut.toJson()))),
        Shortkeel::Name(name).userDefaultsKey());
}

// Opens the lazy folder submenu of `item`, as the presenter does.
void openSubmenu(const platform::MenuItem &item) {
    // Update comes before will-open, so the submenu has its rows when it is shown.
    item.submenu()->menuNeedsUpdate();
    item.submenu()->menuWillOpen();
}

} // namespace

TEST_F(MenuBarItemsTest, ToggleMenuOpensTheMainMenuOnceAndOnlyWithFoldersInIt) {
    const Shortkeel::Shortcut toggle{12, 4096 | 512};
    // The shortcut lives in the standard defaults, which TearDown does not reset, so it is removed
    // at the end of the test.
    storeShortcut(QStringLiteral("toggleMenu"), toggle);
    {
        // Folders as items of their own (none stored): the shortcut is not this item's.
        MenuBarItems items;
        ASSERT_NE(items.mainItem(), nullptr);
        Shortkeel::handleOnKeyDown(toggle);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Two event-loop turns without a pop-up show the main item ignores the shortcut when no
        // folders are in its menu.
        EXPECT_EQ(m_bar.item(0)->popUpCount, 0);
    }

    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{makeFolder(QStringLiteral("Alpha"))});
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    MenuBarItems items;
    ASSERT_NE(items.mainItem(), nullptr);
    // The main item is the most recently made status item. bar.item(0) would instead be the one
    // from the first scope.
    const auto statusItem = m_bar.statusBar().created.back().lock();
    Shortkeel::handleOnKeyDown(toggle);
    ASSERT_TRUE(processEventsUntil([&] { return statusItem->isMenuOpen(); }));
    EXPECT_EQ(statusItem->popUpCount, 1);
    // Pressing it again while open changes nothing.
    Shortkeel::handleOnKeyDown(toggle);
    QCoreApplication::processEvents();
    // A second press while the menu is open does not pop it up again.
    EXPECT_EQ(statusItem->popUpCount, 1);

    // Closed by hand, the menu stays closed through later updates of the item (a new icon, say).
    statusItem->closeMenu();
    // Re-applies the coordinator's own current value, as any later update would. It must not
    // reopen a menu the user closed.
    items.mainItem()->coordinator().update(items.mainItem()->coordinator().item());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(statusItem->isMenuOpen());
    EXPECT_EQ(statusItem->popUpCount, 1);

    // And the shortcut opens it again.
    Shortkeel::handleOnKeyDown(toggle);
    ASSERT_TRUE(processEventsUntil([&] { return statusItem->isMenuOpen(); }));
    // The shortcut reopens the menu, making two pop-ups in total.
    EXPECT_EQ(statusItem->popUpCount, 2);
    statusItem->closeMenu();
    platform::UserDefaults::standard()->removeObject(Shortkeel::Name::toggleMenu().userDefaultsKey());
}

TEST_F(MenuBarItemsTest, TheMainItemShowsTheConfigurationOfTheFolderOpenedLast) {
    ConfigurationWindows windows;
    const Folder a = makeFolder(QStringLiteral("Alpha"));
    const Folder b = makeFolder(QStringLiteral("Beta"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{a, b});
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    MenuBarItems items;
    MainMenuBarItem &main = *items.mainItem();
    KvMenu menu;
    main.buildMenu(menu, /*isFirstLaunch=*/false);
    const auto &itemA = *menu.items().at(1);
    const auto &itemB = *menu.items().at(2);

    openSubmenu(itemA);
    // Opening a folder's submenu makes that folder current and marks its controller's menu open.
    EXPECT_EQ(main.currentFolderID(), a.id);
    ASSERT_TRUE(main.currentFolderController());
    EXPECT_TRUE(main.currentFolderController()->isMenuOpen());
    main.currentFolderController()->setConfigureWindowPresented(true);
    EXPECT_EQ(windows.shown, std::vector<QUuid>{a.id});
    itemA.submenu()->menuDidClose();
    // The current folder survives the submenu closing, so "Configure Folder…" still refers to it.
    EXPECT_EQ(main.currentFolderID(), a.id) << "kept after the submenu closes";

    // Another folder's submenu closes the first window; its own choice shows the second folder.
    openSubmenu(itemB);
    EXPECT_EQ(main.currentFolderID(), b.id);
    // Making a different folder current releases the first window on a later turn.
    ASSERT_TRUE(processEventsUntil([&] { return !windows.isOpen(0); }));
    main.currentFolderController()->setConfigureWindowPresented(true);
    EXPECT_EQ(windows.shown, (std::vector<QUuid>{a.id, b.id}));

    // Closing the window by hand lets "Configure Folder…" open it once more.
    windows.closers.at(1)();
    EXPECT_FALSE(main.currentFolderController()->isConfigureWindowPresented());
    ASSERT_TRUE(processEventsUntil([&] { return !windows.isOpen(1); }));
    main.currentFolderController()->setConfigureWindowPresented(true);
    EXPECT_EQ(windows.shown, (std::vector<QUuid>{a.id, b.id, b.id}));
    itemB.submenu()->menuDidClose();
}

TEST_F(MenuBarItemsTest, AFolderItemAnswersItsShortcutAndShowsItsConfiguration) {
    kestrova::testing::ScopedFakeShortcutService shortcuts;
    ConfigurationWindows windows;
    Folder folder = makeFolder(QStringLiteral("Docs"));
    const Shortkeel::Shortcut shortcut{40, 768};
    // A folder's shortcut name is its UUID in upper case without braces.
    storeShortcut(folder.id.toString(QUuid::WithoutBraces).toUpper(), shortcut);
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    // Creating the items registers the folder's hot key with the shortcut service.
    EXPECT_TRUE(shortcuts.service().hotKeys.contains(shortcut));
    const auto statusItem = m_bar.item(0);

    Shortkeel::handleOnKeyDown(shortcut);
    ASSERT_TRUE(processEventsUntil([&] { return statusItem->isMenuOpen(); }));
    statusItem->closeMenu();

    const auto controller = items.folderItem(folder.id)->folderController();
    controller->setConfigureWindowPresented(true);
    EXPECT_EQ(windows.shown, std::vector<QUuid>{folder.id});
    // Asked again while shown: the hook is asked again (it brings the window forward), the item keeps the
    // window it has, and closing that one lowers the flag once.
    controller->setConfigureWindowPresented(true);
    // The hook is asked again, but the item keeps only its first window, so the second returned
    // pointer expires at once.
    EXPECT_EQ(windows.shown, (std::vector<QUuid>{folder.id, folder.id}));
    EXPECT_TRUE(windows.isOpen(0));
    EXPECT_FALSE(windows.isOpen(1)) << "one window at a time";
    windows.closers.at(0)();
    // Closing the kept window lowers the flag once, and a later request shows a third window.
    EXPECT_FALSE(controller->isConfigureWindowPresented());
    ASSERT_TRUE(processEventsUntil([&] { return !windows.isOpen(0); }));
    controller->setConfigureWindowPresented(true);
    EXPECT_EQ(windows.shown.size(), 3u);

    // Hidden, the folder's item goes, and with it its window, its hot key and its listening.
    folder.isVisible = false;
    store(items, {folder});
    // Hiding the folder removes its item. With it go the window it held and the hot key.
    EXPECT_TRUE(processEventsUntil([&] { return !windows.isOpen(2); }));
    EXPECT_FALSE(shortcuts.service().hotKeys.contains(shortcut));
    // After the folder item goes, the newest item is the returned main item. The key must leave
    // its pop-up count unchanged.
    const int popUps = m_bar.statusBar().created.back().lock()->popUpCount;
    Shortkeel::handleOnKeyDown(shortcut);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_bar.statusBar().created.back().lock()->popUpCount, popUps);
    platform::UserDefaults::standard()->removeObject(
        Shortkeel::Name(folder.id.toString(QUuid::WithoutBraces).toUpper()).userDefaultsKey());
}

TEST_F(MenuBarItemsTest, AFolderShortcutInsideTheMainMenuClosesTheSubmenuOnScreen) {
    // The key monitors that folder submenus make, each with the callback it was given.
    std::vector<std::function<bool(const MenuKeyEvent &)>> callbacks;
    // A monitor that does nothing; only the callback it was made for is of interest.
    struct NoMonitor : MenuKeyMonitor {
        void start() override {}
        void stop() override {}
    };
    std::vector<const platform::Menu *> closed;
    // The previous hooks are saved so they can be restored at the end, since the hooks are shared
    // beyond this test.
    const FolderMenuHooks previous = FolderMenuHooks::shared();
    FolderMenuHooks::setShared({
        .makeKeyMonitor =
            [&](std::function<bool(const MenuKeyEvent &)> callback) {
                callbacks.push_back(std::move(callback));
                return std::make_unique<NoMonitor>();
            },
        .cancelMenuTracking =
            [&](platform::Menu &menu) {
                closed.push_back(&menu);
                // Records which menu was cancelled and closes it, the way real tracking
                // cancellation would.
                menu.menuDidClose();
            },
    });

    const Folder a = makeFolder(QStringLiteral("Alpha"));
    storeShortcut(a.shortcutName().rawValue, Shortkeel::Shortcut{7, 256});
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{a});
    Defaults::set(Defaults::Keys::showFoldersInMenu(), true);
    {
        // The scope destroys the items before the hooks are restored, so no monitor outlives its
        // hooks.
        MenuBarItems items;
        ASSERT_NE(items.mainItem(), nullptr);
        KvMenu menu;
        items.mainItem()->buildMenu(menu, /*isFirstLaunch=*/false);
        const auto &folderItem = *menu.items().at(1);
        openSubmenu(folderItem);
        // Opening the folder's submenu makes exactly one key monitor.
        ASSERT_EQ(callbacks.size(), 1u);
        ASSERT_TRUE(folderItem.submenu()->isOpen());
        ASSERT_FALSE(folderItem.submenu()->isEmpty()) << "the folder's rows are in the submenu on screen";

        // The stored folder shortcut is consumed, and the submenu shown on screen is cancelled and
        // closed.
        EXPECT_TRUE(callbacks.front()({MenuKeyEvent::Type::keyDown, 7, Modifier::command}));
        EXPECT_EQ(closed, std::vector<const platform::Menu *>{folderItem.submenu().get()});
        EXPECT_FALSE(folderItem.submenu()->isOpen());
        // Another key goes on to the menu.
        EXPECT_FALSE(callbacks.front()({MenuKeyEvent::Type::keyDown, 8, Modifier::command}));
    }
    FolderMenuHooks::setShared(previous);
    platform::UserDefaults::standard()->removeObject(a.shortcutName().userDefaultsKey());
}
