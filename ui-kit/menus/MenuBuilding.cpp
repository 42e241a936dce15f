/*
 * Builders for rows of platform menus: disabled headers and empty rows, the More row, quit,
 * website and app-page rows that open links, tip rows with a Dismiss submenu, and submenus built
 * at once or on opening. The add functions append to the menu given and return the row, or null
 * when they add nothing, so callers can adjust it further. Tip rows rely on LimitedAppRuns: a tip
 * is added only while it allows, and its Dismiss row finishes the tip there.
 */
#include "MenuBuilding.h"

#include "foundation/app/KvApp.h"

#include "ui-kit/utilities/ApplicationHelpers.h"
#include "ui-kit/utilities/AttributedTextHelpers.h"
#include "ui-kit/utilities/LimitedAppRuns.h"
#include "ui-kit/utilities/UrlOpener.h"

#include "platform/status/SymbolImage.h"

#include <QGuiApplication>

namespace kestrova {

// A disabled row hosting an empty view; addMoreItem places one directly before its alternate More
// row.
std::shared_ptr<platform::MenuItem> emptyViewItem() {
    auto item = std::make_shared<platform::MenuItem>();
    item->setEnabled(false);
    item->setHostedView(platform::HostedViewFactory::empty());
    return item;
}

std::shared_ptr<platform::MenuItem> addMoreItem(platform::Menu &menu, bool isAlternate) {
    std::shared_ptr<platform::MenuItem> item;
    // Alternate form: an empty row, then an untitled callback row with no action, marked alternate
    // with the option modifier mask.
    if (isAlternate) {
        menu.addItem(emptyViewItem());
        // No action of its own: a click keeps the menu open on the More submenu instead of closing it.
        item = addCallbackItem(menu, QString(), {});
        item->setAlternate(true);
        item->setKeyEquivalentModifierMask(platform::Modifier::option);
    } else {
        // Plain form: a bare row with no title or action, which the caller is expected to give a
        // submenu.
        item = menu.addItem(std::make_shared<platform::MenuItem>());
    }
    // Both forms get the ellipsis symbol and an accessible name, since neither has a visible
    // title.
    item->setImage(platform::SymbolImage(QStringLiteral("ellipsis")).image(), /*isTemplate=*/true);
    item->setAccessibilityDescription(QStringLiteral("More"));
    return item;
}

std::shared_ptr<platform::MenuItem> addHeader(platform::Menu &menu, const QString &title, bool hasSeparator) {
    // The separator, when asked for, goes above the header rather than below it.
    if (hasSeparator)
        menu.addSeparator();
    // The plain title is set as well as the small-font attributed title that is shown.
    auto item = std::make_shared<platform::MenuItem>(title);
    item->setEnabled(false);
    platform::AttributedText text(title);
    setFontSize(text, smallSystemFontSize());
    item->setAttributedTitle(text);
    menu.addItem(item);
    return item;
}

std::shared_ptr<CallbackMenuItem> addQuitItem(platform::Menu &menu) {
    // For an application shown as "Kestrova" the title becomes "Quit Kestrova", with the key q.
    return addCallbackItem(menu, QStringLiteral("Quit ") + QGuiApplication::applicationDisplayName(),
                           [] { KvApp::quit(); }, {.key = QStringLiteral("q")});
}

std::shared_ptr<CallbackMenuItem> addWebsiteItem(platform::Menu &menu, const std::optional<QUrl> &website) {
    // A missing or invalid URL adds no row and returns null, so callers must check the result.
    if (!website || !website->isValid())
        return nullptr;
    // The URL is copied into the action, so the row still opens it after the optional is gone.
    return addCallbackItem(menu, QStringLiteral("Website"), [url = *website] { UrlOpener::open(url); });
}

std::shared_ptr<CallbackMenuItem> addMoreAppsItem(platform::Menu &menu, const QUrl &page) {
    return addCallbackItem(menu, QStringLiteral("More Apps by Me"), [page] { UrlOpener::open(page); });
}

platform::MenuItem &withSubmenu(platform::MenuItem &item, const std::function<void(KvMenu &)> &build) {
    // The submenu is built in full first; a disabled item gets an empty platform menu instead, and
    // the built rows are dropped.
    auto submenu = KvMenu::create();
    build(*submenu);
    if (item.isEnabled())
        item.setSubmenu(std::move(submenu));
    else
        item.setSubmenu(std::make_shared<platform::Menu>());
    return item;
}

platform::MenuItem &setTipDismissSubmenu(platform::MenuItem &item, const QString &id) {
    // Same as the overload below, against the shared LimitedAppRuns.
    return setTipDismissSubmenu(item, id, LimitedAppRuns::shared());
}

platform::MenuItem &setTipDismissSubmenu(platform::MenuItem &item, const QString &id, LimitedAppRuns &runs) {
    // The Dismiss action holds `runs` by reference and `id` by copy, so `runs` must outlive the
    // row.
    return withSubmenu(item, [&](KvMenu &submenu) {
        addCallbackItem(submenu, QStringLiteral("Dismiss"), [&runs, id] { runs.finish(id); });
    });
}

void setLazySubmenu(platform::MenuItem &item, MenuBuilder build, std::function<void(bool)> onOpenChange) {
    // Keeps the built rows after the submenu closes; note the argument order differs from the
    // overload it calls.
    setLazySubmenu(item, /*clearsOnClose=*/false, std::move(onOpenChange), std::move(build));
}

void setLazySubmenu(platform::MenuItem &item, bool clearsOnClose, std::function<void(bool)> onOpenChange,
                    MenuBuilder build) {
    // The KvMenu exists now but is filled by `build` only when the platform opens it, with the
    // close and open-change settings passed along.
    item.setLazySubmenu(KvMenu::create(), {std::move(build), clearsOnClose, std::move(onOpenChange)});
}

std::shared_ptr<platform::MenuItem> addTipItem(platform::Menu &menu, const QString &title, const QString &id,
                                               qint64 maxRuns) {
    return addTipItem(menu, title, id, maxRuns, LimitedAppRuns::shared());
}

std::shared_ptr<platform::MenuItem> addTipItem(platform::Menu &menu, const QString &title, const QString &id,
                                               qint64 maxRuns, LimitedAppRuns &runs) {
    // Asks `runs` whether the tip may still show, limited to `maxRuns`, counting from 1 and not
    // limited to once per run; when it says no, nothing is added and null is returned.
    if (!runs.shouldRun(id, maxRuns, /*startingAt=*/1, /*oncePerRun=*/false))
        return nullptr;
    auto item = std::make_shared<platform::MenuItem>();
    item->setAttributedTitle(
        platform::AttributedText(title, {.color = platform::TextColor::secondaryLabel()}));
    menu.addItem(item);
    // The tip row's submenu holds only Dismiss, which finishes `id` in the same `runs` consulted
    // above.
    setTipDismissSubmenu(*item, id, runs);
    return item;
}

std::function<void()> toggleThenRun(platform::Binding<bool> binding, std::function<void()> then) {
    // Each call reads the binding anew and writes its negation, then runs `then` when one was
    // given.
    return [binding = std::move(binding), then = std::move(then)] {
        binding.set(!binding.get());
        if (then)
            then();
    };
}

} // namespace kestrova
