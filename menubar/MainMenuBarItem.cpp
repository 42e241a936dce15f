/*
 * Builds the main status item and its menu. The constructor wraps a MenuBarItem description (id,
 * icon from the icon setting, build callback, open-state binding) in a coordinator and pushes a
 * fresh description whenever the icon setting changes. Each menu build either shows only the
 * application section, or adds one row per visible folder with its own FolderController and a
 * lazily built submenu, with the application section moved under More. Opening a folder submenu
 * goes through folderMenuOpenChanged, which tracks the current controller so its configuration
 * window requests reach m_configureWindow. Adding a folder runs a directory picker coroutine,
 * makes a bookmark and appends a folder with a fresh id to the stored list.
 */
#include "MainMenuBarItem.h"

#include "FolderController.h"
#include "FolderMenuBarItem.h"
#include "FolderMenuItems_p.h"
#include "ScreenHooks.h"

#include "foundation/errors/AlertBuilder.h"
#include "foundation/errors/ErrorPresentation.h"
#include "foundation/app/KitHelpers.h"
#include "foundation/app/KvApp.h"
#include "store/BookmarkData.h"
#include "store/DefaultsKeys.h"
#include "store/DefaultsObservation.h"
#include "store/ShortkeelHandlers.h"
#include "ui-kit/menus/CallbackMenuItem.h"
#include "ui-kit/menus/KvMenu.h"
#include "ui-kit/menus/MenuBuilding.h"
#include "ui-kit/utilities/AttributedTextHelpers.h"
#include "ui-kit/utilities/UrlOpener.h"
#include "ui-kit/windows/DirectoryPicker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

#include <QCoro/QCoroTask>

namespace kestrova {

namespace {

// The folder's image for the menu it lands on: in the folder's colour for that menu's look; without a
// colour a template is left to the menu to draw in its ink, and a picture keeps its own colours.
void setFolderImage(platform::MenuItem &item, const Folder &folder) {
    const MenuBarItemImage image = folder.nsImage();
    const QImage pixels = image.image();
    const bool dark = isDarkMode(QGuiApplication::palette());
    // In dark mode a folder without a dark colour falls back to its light colour; in light mode
    // the dark colour is never read. When neither colour applies, the image is left untinted.
    const std::optional<platform::Color> color =
        dark && folder.darkColor ? folder.darkColor : folder.lightColor;
    if (color) {
        // A tint that comes back null falls through to the untinted pixels below rather than
        // showing an empty image.
        if (const QImage tinted = platform::SymbolImage::tinted(pixels, color->toQColor());
            !tinted.isNull()) {
            item.setImage(tinted);
            return;
        }
    }
    // Reached with no colour or after a failed tint; the template flag lets the menu draw a
    // template image in its own ink.
    item.setImage(pixels, image.isTemplate());
}

// Cancelling the picker yields no URL and ends the task quietly. An Error thrown while storing the
// folder is both reported to the app and shown as a modal alert, so the user sees why nothing was
// added.
QCoro::Task<> runAddFolder(platform::Binding<std::vector<Folder>> folders) {
    DirectoryPicker::Options options;
    options.prompt = QStringLiteral("Add");
    options.canCreateDirectories = true;
    const std::optional<QUrl> url = co_await DirectoryPicker::chooseDirectory(options);
    if (!url)
        co_return;
    try {
        MainMenuBarItem::addFolder(*url, folders);
    } catch (const Error &error) {
        KvApp::reportError(error);
        presentAsModal(error);
    }
}

// The user guide; every help link is one of its anchors.
constexpr auto kHelpPageAddress = "https://kestrova.org/help";

// Hands the coroutine to QCoro with the application object as context and an empty continuation,
// so nobody has to await it.
void startTask(QCoro::Task<> task) {
    QCoro::connect(std::move(task), QCoreApplication::instance(), [] {});
}

QCoro::Task<> runAboutAlert() {
    // The hook is optional; without it the alert is shown without activating the app first.
    if (const auto activate = KvApp::hooks().activateApplication)
        activate();
    const auto alert = std::make_shared<platform::Alert>(makeAlert(AlertOptions{
        .title = KvApp::name(),
        .message = QStringLiteral("Version ") + KvApp::versionWithBuild(),
        .style = platform::Alert::Style::informational,
    }));
    co_await platform::AlertPresenter::shared().run(alert);
}

// A plain item (no action of its own) whose submenu `build` fills.
void addSubmenuItem(KvMenu &menu, const QString &title, const std::function<void(KvMenu &)> &build) {
    withSubmenu(*menu.addItem(std::make_shared<platform::MenuItem>(title)), build);
}

} // namespace

MainMenuBarItem::MainMenuBarItem(platform::Binding<std::vector<Folder>> folders, bool showFoldersInMenu)
    : m_folders(std::move(folders))
    , m_showFoldersInMenu(showFoldersInMenu) {
    // The same makeItem is used here and on every icon change, so the coordinator always receives
    // a complete description.
    m_coordinator = std::make_unique<MenuBarItemCoordinator>(makeItem());
    // The handler captures this; the destructor invalidates the observation so it cannot call back
    // into a destroyed item.
    m_iconObservation = Defaults::observe(
        std::vector<std::reference_wrapper<const Defaults::AnyKey>>{Defaults::Keys::menuBarItemIcon()}, {},
        [this] { m_coordinator->update(makeItem()); });
    // Folders in the menu only: otherwise the shortcut belongs to nobody here.
    if (m_showFoldersInMenu)
        m_toggleMenuSubscription =
            Shortkeel::onKeyDown(Shortkeel::Name::toggleMenu(), [this] { setMenuOpen(true); });
}

MainMenuBarItem::~MainMenuBarItem() {
    // Reset first so the weak copies held by folder submenu handlers no longer lock, and those
    // handlers do nothing during and after teardown.
    m_self.reset();
    if (m_iconObservation)
        m_iconObservation->invalidate();
}

void MainMenuBarItem::setMenuOpen(bool isOpen) {
    m_isMenuOpen = isOpen;
    // The status item applies the open state with its next value.
    m_coordinator->update(m_coordinator->item());
}

QUrl MainMenuBarItem::helpPageURL(const QString &anchor) {
    // The anchor is appended verbatim and must carry its own '#': for example "#tips" gives the
    // help page address followed by "#tips".
    return QUrl(QString::fromLatin1(kHelpPageAddress) + anchor);
}

// Called at construction and on every icon change. Its callbacks capture this raw, so the item
// they feed must not outlive this object.
MenuBarItem MainMenuBarItem::makeItem() {
    MenuBarItem item;
    item.id = QStringLiteral("mainItem");
    item.icon = StatusItemIcon::from(Defaults::get(Defaults::Keys::menuBarItemIcon()).nsImage());
    item.width = StatusItemWidth::variable();
    item.buildMenu = [this](KvMenu &menu) { buildMenu(menu); };
    // A getter and a setter: the status item can write the open state back as well as read it.
    item.isMenuOpen = platform::Binding<bool>([this] { return m_isMenuOpen; },
                                              [this](const bool &isOpen) { m_isMenuOpen = isOpen; });
    return item;
}

void MainMenuBarItem::buildMenu(KvMenu &menu) {
    buildMenu(menu, KvApp::isFirstLaunch());
}

// The flag is a parameter so the first-run hint depends only on the caller, not on app state read
// here.
void MainMenuBarItem::buildMenu(KvMenu &menu, bool isFirstLaunch) {
    const std::vector<Folder> folders = m_folders.get();
    // The hint asks for a first folder: once one is stored (added during the first run, or brought along
    // in the settings) it would tell the user to do what is done.
    if (isFirstLaunch && folders.empty()) {
        const platform::AttributedText hint(QStringLiteral("Add a folder to get started"));
        auto item = menu.addItem(std::make_shared<platform::MenuItem>());
        item->setAttributedTitle(withFont(hint, boldFont(fontOf(hint))));
        item->setEnabled(false);
        menu.addSeparator();
        addCallbackItem(menu, QStringLiteral("Guide"),
                        [] { UrlOpener::open(helpPageURL(QStringLiteral("#guide"))); });
        menu.addSeparator();
    }
    menu.addSeparator();
    const bool anyVisible =
        std::any_of(folders.begin(), folders.end(), [](const Folder &folder) { return folder.isVisible; });
    // Without folders in this menu, or when every folder is hidden or none is stored, the
    // application section stands at top level instead of under More, and no controllers are made.
    if (!m_showFoldersInMenu || !anyVisible) {
        appSection(m_folders, menu);
        return;
    }
    // Each rebuild drops the previous controllers and menus. Submenu handlers still holding them
    // weakly then find nothing: the open handler does nothing and the builder returns an empty
    // menu.
    m_folderMenus.clear();
    m_folderControllers.clear();
    for (const Folder &folder : folders) {
        if (!folder.isVisible)
            continue;
        const auto binding = folderElementBinding(folder, m_folders);
        auto controller = FolderController::create(binding, m_folders);
        auto folderMenu = std::make_shared<KvMenu>();
        m_folderMenus.push_back(folderMenu);
        m_folderControllers.push_back(controller);
        // Clicking the folder's own row opens its URL; when the bookmark no longer resolves, the
        // click does nothing.
        auto item = addCallbackItem(menu, folder.title(), [binding] {
            if (const auto url = binding.get().urlBookmark.url())
                UrlOpener::open(*url);
        });
        setFolderImage(*item, folder);
        // Only weak references go into the closures, so the vectors above remain the sole owners
        // of each controller and menu.
        std::weak_ptr<FolderController> weakController = controller;
        std::weak_ptr<KvMenu> weakMenu = folderMenu;
        std::weak_ptr<platform::MenuItem> weakItem = item;
        setLazySubmenu(
            *item, true,
            // A presenter may hold the menu past this item's life: the handler then does nothing.
            [self = std::weak_ptr(m_self), weakController, folder](bool isOpen) {
                const auto owner = self.lock();
                if (auto strong = weakController.lock(); owner && strong)
                    (*owner)->folderMenuOpenChanged(isOpen, strong, folder);
            },
            [weakController, weakMenu, weakItem]() -> std::shared_ptr<platform::Menu> {
                // The rows are built into folderMenu but handed to the item's current submenu as
                // the shown menu. With the item gone, nullptr is passed and no shown menu is tied
                // in.
                auto strongMenu = weakMenu.lock();
                // The rows move into the item's own submenu, which is the one on screen.
                const auto strongItem = weakItem.lock();
                if (auto strong = weakController.lock(); strong && strongMenu)
                    strong->buildMenu(*strongMenu, strongItem ? strongItem->submenu() : nullptr);
                return strongMenu ? strongMenu : std::make_shared<KvMenu>();
            });
    }
    // Access to the folders lasts while this menu is open. A subscription of its own, so the status
    // item's open-state link stays in place (replacing it would make a later update reopen the menu).
    Folder::startAccessingSecurityScopedResources();
    // Replacing m_accessSubscription on each build drops the previous menu's observer. Each build
    // starts access once, and only a close stops it.
    m_accessSubscription = menu.observeOpenState([](bool isOpen) {
        if (!isOpen)
            Folder::stopAccessingSecurityScopedResources();
    });
    menu.addSeparator();
    auto more = addMoreItem(menu, false);
    // The submenu captures the binding by value, not this, so the application section it builds
    // does not depend on this object.
    withSubmenu(*more, [folders = m_folders](KvMenu &submenu) { appSection(folders, submenu); });
}

void MainMenuBarItem::folderMenuOpenChanged(bool isOpen, const std::shared_ptr<FolderController> &controller,
                                            const Folder &folder) {
    if (isOpen) {
        if (controller != m_currentFolderController) {
            m_currentFolderController = controller;
            m_configureSubscription = controller->observeConfigureWindowPresented(
                [this](bool isPresented) { setConfigureWindowPresented(isPresented); });
            // A controller that asks for no window closes the one of the folder before.
            setConfigureWindowPresented(controller->isConfigureWindowPresented());
        }
        m_currentFolderID = folder.id;
    }
    controller->setMenuOpen(isOpen);
}

void MainMenuBarItem::setConfigureWindowPresented(bool isPresented) {
    // Configuration requests are ignored unless folders are shown in this menu.
    if (!m_showFoldersInMenu)
        return;
    if (!isPresented) {
        m_configureWindow.close();
        return;
    }
    // The folder may have been removed since its submenu opened: then there is nothing to configure.
    if (const auto binding = m_currentFolderID ? folderBinding(*m_currentFolderID) : std::nullopt)
        m_configureWindow.show(*binding, m_currentFolderController);
}

std::optional<platform::Binding<Folder>> MainMenuBarItem::folderBinding(const QUuid &id) const {
    // Linear search; the binding is for the first folder with a matching id.
    for (const Folder &folder : m_folders.get()) {
        if (folder.id == id)
            return folderElementBinding(folder, m_folders);
    }
    return std::nullopt;
}

void MainMenuBarItem::appSection(platform::Binding<std::vector<Folder>> folders, KvMenu &menu) {
    appSection(std::move(folders), menu, KvApp::isDebugMode());
}

void MainMenuBarItem::appSection(platform::Binding<std::vector<Folder>> folders, KvMenu &menu,
                                 bool isDebugMode) {
    // The closure keeps its own copy of the binding, so the item works after this call returns.
    addCallbackItem(menu, QStringLiteral("Add Folder…"), [folders] { addFolder(folders); },
                    {.key = QStringLiteral("a")});
    // With no folders stored there is nothing to show or hide, so the Folders submenu is left out.
    if (!folders.get().empty()) {
        menu.addSeparator();
        addSubmenuItem(menu, QStringLiteral("Folders"),
                       [folders](KvMenu &submenu) { buildFoldersSubmenu(folders, submenu); });
    }
    menu.addSeparator();
    addCallbackItem(menu, QStringLiteral("Send Feedback…"),
                    [] { UrlOpener::open(KvApp::feedbackPageURL()); });
    menu.addSeparator();
    // Settings appears only when the app has a settings window hook.
    if (KvApp::hooks().showSettingsWindow)
        addCallbackItem(menu, QStringLiteral("Settings…"), [] { KvApp::showSettingsWindowAsync(); },
                        {.key = QStringLiteral(",")});
    // Unlike the other submenus, More is built in full at this point.
    menu.addItem(std::make_shared<platform::MenuItem>(QStringLiteral("More")))->setSubmenu(moreMenu());
    menu.addSeparator();
    if (isDebugMode) {
        // In debug mode without a debug window hook, an unavailable Debug item still marks the
        // place.
        if (const auto &show = ScreenHooks::shared().showDebugWindow)
            addCallbackItem(menu, QStringLiteral("Debug"), [show] { show(); });
        else
            addUnavailableItem(menu, QStringLiteral("Debug"));
    }
    menu.addSeparator();
    addQuitItem(menu);
}

void MainMenuBarItem::buildFoldersSubmenu(platform::Binding<std::vector<Folder>> folders, KvMenu &menu) {
    addHeader(menu, QStringLiteral("Show"), /*hasSeparator=*/true);
    const std::vector<Folder> list = folders.get();
    for (const Folder &folder : list) {
        const auto binding = folderElementBinding(folder, folders);
        // Each row toggles its own folder's visibility and relaunches, so the new set of status
        // items takes effect after the restart.
        auto item = addCallbackItem(menu, folder.title(), [binding] {
            Folder changed = binding.get();
            changed.isVisible = !changed.isVisible;
            binding.set(changed);
            KvApp::startRelaunch();
        });
        // The check mark reflects visibility at build time; the submenu is rebuilt from the list
        // whenever it is filled again.
        item->setState(folder.isVisible ? platform::MenuItem::State::on : platform::MenuItem::State::off);
        const MenuBarItemImage image = folder.nsImage();
        item->setImage(image.image(), image.isTemplate());
    }
    menu.addSeparator();
    // Show All is enabled only when something is hidden and Hide All only when something is
    // visible: with all visible, only Hide All is enabled; with an empty list, neither is.
    const bool anyHidden =
        std::any_of(list.begin(), list.end(), [](const Folder &folder) { return !folder.isVisible; });
    const bool anyVisible =
        std::any_of(list.begin(), list.end(), [](const Folder &folder) { return folder.isVisible; });
    addCallbackItem(menu, QStringLiteral("Show All"), [folders] { setAllFoldersVisible(true, folders); },
                    {.isEnabled = anyHidden});
    addCallbackItem(menu, QStringLiteral("Hide All"), [folders] { setAllFoldersVisible(false, folders); },
                    {.isEnabled = anyVisible});
}

void MainMenuBarItem::setAllFoldersVisible(bool isVisible, platform::Binding<std::vector<Folder>> folders) {
    // One write: the status items follow the stored list on their own.
    auto list = folders.get();
    // Unlike a single row's toggle, no relaunch follows here.
    for (Folder &folder : list)
        folder.isVisible = isVisible;
    folders.set(list);
}

std::shared_ptr<KvMenu> MainMenuBarItem::moreMenu() {
    // A new menu on every call, so nothing is shared between the places that show More.
    auto menu = KvMenu::create();
    addCallbackItem(*menu, QStringLiteral("About"), [] { showAboutAlert(); });
    menu->addSeparator();
    menu->addSeparator();
    addSubmenuItem(*menu, QStringLiteral("FAQ"), [](KvMenu &submenu) { faqMenu(submenu); });
    addCallbackItem(*menu, QStringLiteral("Tips"),
                    [] { UrlOpener::open(helpPageURL(QStringLiteral("#tips"))); });
    addWebsiteItem(*menu, KvApp::website());
    return menu;
}

void MainMenuBarItem::faqMenu(KvMenu &menu) {
    // The lambda copies each anchor into its callback, so the title and anchor strings need not
    // outlive this call.
    const auto addHelpItem = [&menu](const QString &title, const QString &anchor) {
        addCallbackItem(menu, title, [anchor] { UrlOpener::open(helpPageURL(anchor)); });
    };
    addHelpItem(QStringLiteral("How can I show specific files and folders from various places?"),
                QStringLiteral("#show-specific-items"));
    addHelpItem(QStringLiteral("How can I show multiple folders at the top level in a single menu?"),
                QStringLiteral("#show-multiple-folders"));
    addHelpItem(QStringLiteral("How can I copy the file path or image dimensions?"),
                QStringLiteral("#copy-file-path"));
    addHelpItem(QStringLiteral("How can I use this as an app launcher?"), QStringLiteral("#app-launcher"));
    addHelpItem(
        QStringLiteral("How can I show certain folders in the menu bar depending on what I'm working on?"),
        QStringLiteral("#faq-shortcuts"));
    addHelpItem(QStringLiteral("The app I want does not show up in the “Open With” menu for a folder"),
                QStringLiteral("#folder-open-with"));
    addHelpItem(
        QStringLiteral("How is this better than folder bookmarks in the file manager or on the panel?"),
        QStringLiteral("#bookmarked-folders"));
    // This entry opens an explanatory alert instead of a help page anchor.
    addCallbackItem(menu, QStringLiteral("The file opens as read-only"), [] { showReadOnlyBugAlert(); });
    addHelpItem(QStringLiteral("More…"), QStringLiteral("#faq"));
}

void MainMenuBarItem::showReadOnlyBugAlert() {
    platform::Alert alert = makeAlert(AlertOptions{
        .title = QStringLiteral("Files open with your own permissions"),
        .message = QStringLiteral(
            "Kestrova hands the file to its application as it is. A file opens as read-only when your user "
            "may not write to it, or when it lies on a disk or network share mounted read-only. The file "
            "manager's Properties window (hold Alt in the file's submenu and choose “Show More Info”) shows "
            "its permissions and lets you change them; or copy the file to a folder of your own."),
    });
    platform::AlertPresenter::shared().runModal(alert);
}

void MainMenuBarItem::showAboutAlert() {
    // Starts the coroutine and returns at once; the alert runs on later turns of the event loop.
    startTask(runAboutAlert());
}

void MainMenuBarItem::addFolder(platform::Binding<std::vector<Folder>> folders) {
    // Returns before the picker has closed; the result is stored by the coroutine.
    startTask(runAddFolder(std::move(folders)));
}

void MainMenuBarItem::addFolder(const QUrl &url, platform::Binding<std::vector<Folder>> folders) {
    QByteArray bookmark;
    try {
        // A read-write security-scoped bookmark is tried first. Only when that throws is a
        // read-only scoped bookmark made, and an Error from that second attempt goes to the
        // caller.
        bookmark = BookmarkData::create(url, BookmarkData::kWithSecurityScope);
    } catch (const Error &) {
        bookmark = BookmarkData::create(url, BookmarkData::kWithSecurityScope |
                                                 BookmarkData::kSecurityScopeAllowOnlyReadAccess);
    }
    auto list = folders.get();
    // Each folder gets a fresh id with no check for an existing folder of the same URL: adding the
    // same directory twice gives two folders with different ids.
    list.emplace_back(QUuid::createUuid(), SandboxURLBookmark(bookmark));
    // The whole list is written back in one set, so observers of the stored folders see a single
    // change.
    folders.set(list);
}

} // namespace kestrova
