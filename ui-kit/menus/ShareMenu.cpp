/*
 * Two Share menus. SystemShareMenu is built once from file URLs and lists the desktop's sharing
 * services for them. ShareMenu rebuilds its rows on each update from static hooks: kit services
 * that accept the items, then the desktop's services when the items are all URLs, with a separator
 * between. Rows reach their menu through a weak pointer or an alive token, so a row that outlives
 * its menu does nothing. Kit services receive the items themselves and show their own failures;
 * desktop services receive the URLs, and their failures are presented here.
 */
#include "ShareMenu.h"

#include "ui-kit/menus/CallbackMenuItem.h"

#include "foundation/errors/Error.h"
#include "foundation/app/KvApp.h"
#include "foundation/errors/ErrorPresentation.h"
#include "foundation/errors/GeneralError.h"
#include "platform/workspace/SharingServices.h"

namespace kestrova {

namespace {

const QString kShareDomain = QStringLiteral("Kestrova.ShareMenu");

// Only a failed result is shown, as code 1 with the service's title and its message as the reason.
void presentFailure(const std::shared_ptr<platform::SharingService> &service,
                    const platform::WorkspaceResult &result) {
    if (!result.succeeded) {
        presentAsModal(Error(kShareDomain, 1,
                             {{ErrorKey::localizedDescription,
                               QStringLiteral("“%1” could not share the items.").arg(service->title())},
                              {ErrorKey::localizedFailureReason, result.message}}));
    }
}

// Does nothing once the menu is gone; otherwise runs `didClick` before handing the menu's items to
// the service.
void perform(const std::weak_ptr<SystemShareMenu> &weakMenu,
             const std::shared_ptr<platform::SharingService> &service) {
    const auto menu = weakMenu.lock();
    if (!menu)
        return;
    if (menu->didClick)
        menu->didClick();
    presentFailure(service, service->perform(menu->shareItems()));
}

// The files and links among the items, when there is nothing else: the desktop's services take only those.
std::optional<std::vector<QUrl>> onlyUrls(const std::vector<ShareItem> &items) {
    // Returns nullopt at the first item that is not a URL; an empty list gives an empty vector,
    // not nullopt.
    std::vector<QUrl> urls;
    for (const ShareItem &item : items) {
        if (const auto *url = std::get_if<QUrl>(&item))
            urls.push_back(*url);
        else
            return std::nullopt;
    }
    return urls;
}

} // namespace

SystemShareMenu::SystemShareMenu(std::vector<QUrl> items)
    : KvMenu(QStringLiteral("Share"))
    , m_shareItems(std::move(items)) {}

std::shared_ptr<SystemShareMenu> SystemShareMenu::create(std::vector<QUrl> items) {
    auto menu = std::make_shared<SystemShareMenu>(std::move(items));
    // No items: the menu is returned with no rows at all, not even the separator or "Nothing to
    // Share".
    if (menu->m_shareItems.empty())
        return menu;
    menu->addSeparator();
    const auto services = platform::SharingServices::shared().servicesForItems(menu->m_shareItems);
    if (services.empty()) {
        menu->addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Nothing to Share")))
            ->setEnabled(false);
        return menu;
    }
    // The rows are held by the menu, so their actions hold it weakly to avoid keeping it alive.
    const std::weak_ptr<SystemShareMenu> weakMenu = menu;
    for (const auto &service : services) {
        auto item =
            addCallbackItem(*menu, service->title(), [weakMenu, service] { perform(weakMenu, service); });
        item->setImage(service->image(), service->isTemplateImage());
    }
    return menu;
}

// One set of hooks, read by every ShareMenu on each update and click.
ShareMenu::Hooks ShareMenu::hooks;

ShareMenu::ShareMenu()
    : KvMenu(QStringLiteral("Share")) {}

void ShareMenu::didNeedUpdate() {
    KvMenu::didNeedUpdate();
    // A menu under a disabled item is not rebuilt and keeps the rows it had.
    if (const platform::MenuItem *holder = supermenuItem(); holder && !holder->isEnabled())
        return;
    std::vector<ShareItem> queryItems;
    // itemTypes wins over items: placeholders are used only to ask services, and `m_shareItems` is
    // left as it is, so the items come from the items hook on click; with only items, they are
    // fetched now and kept for the click.
    if (hooks.itemTypes) {
        for (const ShareItemType type : hooks.itemTypes())
            queryItems.push_back(placeholderShareItem(type));
    } else if (hooks.items) {
        queryItems = hooks.items();
        m_shareItems = queryItems;
    } else {
        // With neither hook the error is reported and the menu is still rebuilt, querying with no
        // items.
        KvApp::reportError(GeneralError(QStringLiteral("ShareMenu needs its itemTypes or items hook")));
    }

    // Every update replaces all rows.
    removeAllItems();
    addSeparator();
    std::vector<std::shared_ptr<platform::SharingService>> services;
    if (hooks.customServices) {
        for (const auto &service : hooks.customServices()) {
            // Null services and services that refuse the items are left out.
            if (service && service->canPerform(queryItems))
                services.push_back(service);
        }
    }
    // Desktop services start at this index; a separator is added before the first of them.
    const std::size_t customCount = services.size();
    // With itemTypes holding url, the placeholder URL "." is what the desktop is asked about.
    if (const auto urls = onlyUrls(queryItems); urls && !urls->empty()) {
        for (auto &service : platform::SharingServices::shared().servicesForItems(*urls))
            services.push_back(std::move(service));
    }
    // The rows may outlive the menu (a presenter holds the chosen one): they act only while it lives.
    const std::weak_ptr<int> alive = m_alive;
    for (std::size_t index = 0; index < services.size(); ++index) {
        if (index == customCount)
            addSeparator();
        const auto &service = services[index];
        // The action holds `this` raw and uses it only when the alive token still locks.
        auto item = addCallbackItem(*this, service->title(), [this, alive, service] {
            if (alive.lock())
                actionHandler(service);
        });
        item->setImage(service->image(), service->isTemplateImage());
        // The row also carries its service as the represented object.
        item->setRepresentedObject(service);
    }
}

void ShareMenu::actionHandler(const std::shared_ptr<platform::SharingService> &service) {
    // Items kept at the last update come first, then a fresh read of the items hook, else an empty
    // list; clearing them afterwards means a second click before the next update reads the hook
    // again.
    std::vector<ShareItem> chosen = m_shareItems  ? *m_shareItems
                                    : hooks.items ? hooks.items()
                                                  : std::vector<ShareItem>();
    m_shareItems.reset();
    // Kit services get every item, pictures included, and handle their own failures.
    if (const auto custom = std::dynamic_pointer_cast<KvSharingService>(service)) {
        custom->perform(chosen);
        return;
    }
    // Desktop services get only URLs: any non-URL item makes the list empty.
    presentFailure(service, service->perform(onlyUrls(chosen).value_or(std::vector<QUrl>())));
}

ShareMenuItem::ShareMenuItem()
    : platform::MenuItem(QStringLiteral("Share")) {
    // Each item owns its own fresh ShareMenu.
    setSubmenu(std::make_shared<ShareMenu>());
}

std::shared_ptr<platform::MenuItem> addShareItem(platform::Menu &menu, const std::vector<QUrl> &items) {
    auto item = menu.addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Share")));
    // Unlike ShareMenuItem, this submenu is built once from the given URLs.
    item->setSubmenu(SystemShareMenu::create(items));
    return item;
}

} // namespace kestrova
