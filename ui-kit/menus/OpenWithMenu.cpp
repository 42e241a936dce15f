/*
 * Builds the Open With submenu for a file from the applications the registry offers for its local
 * path, keeping one row per shown name, setting the first apart with a separator unless the item
 * is a folder, and ending with Other… when the app holds a user-selected files entitlement.
 * Choosing a row opens the file on a later event-loop turn through openNow, which first checks the
 * item still exists and turns registry failures into errors shown modally. Other… runs an
 * application picker as a coroutine and presents any failure. addOpenWithItem defers building the
 * submenu until it opens.
 */
#include "OpenWithMenu.h"

#include "ui-kit/menus/CallbackMenuItem.h"
#include "ui-kit/menus/KvMenu.h"
#include "ui-kit/menus/MenuBuilding.h"
#include "ui-kit/windows/AppPicker.h"

#include "foundation/errors/Error.h"
#include "foundation/errors/ErrorPresentation.h"
#include "foundation/files/FileUrl.h"
#include "foundation/app/KvApp.h"
#include "foundation/files/ResourceValues.h"
#include "platform/workspace/ApplicationRegistry.h"
#include "platform/values/DisplayText.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <sys/stat.h>

namespace kestrova {

namespace {

// Error domain of this menu: code 1 means the item is gone, code 2 means the registry failed to
// open it.
const QString kOpenWithDomain = QStringLiteral("Kestrova.OpenWith");
constexpr int kApplicationIconSize = 16;

// Decodes the last path component, e.g. "/home/a/Notes.txt" gives "Notes.txt"; a path without '/'
// gives lastIndexOf -1, so mid(0) keeps it whole.
QString itemName(const QByteArray &path) {
    return platform::displayText(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)));
}

// The name the desktop shows, else the desktop file's name.
QString localizedName(const platform::Application &application) {
    return application.name.isEmpty() ? application.url.fileName() : application.name;
}

QString titleOf(const platform::Application &application) {
    // A desktop file's name may hold anything, line breaks included (written "\n").
    QString title = platform::displayText(localizedName(application));
    // A trailing ".app" is chopped from the shown title, e.g. "Editor.app" becomes "Editor".
    if (title.endsWith(QStringLiteral(".app")))
        title.chop(4);
    return title;
}

// Asks the registry only for an item that is still there, so that an entry deleted after the menu listed
// it is reported as such instead of reaching an application.
std::optional<Error> openNow(const QUrl &url, const QUrl &application) {
    const QByteArray path = url::localPath(url);
    struct stat status {};
    // lstat rather than stat, so a symbolic link whose target is gone still counts as present; an
    // empty path, as for a non-local URL, is reported missing under the URL's display string.
    if (path.isEmpty() || ::lstat(path.constData(), &status) != 0) {
        const QString name = path.isEmpty() ? url.toDisplayString() : itemName(path);
        return Error(kOpenWithDomain, 1,
                     {{ErrorKey::localizedDescription, QStringLiteral("“%1” no longer exists.").arg(name)}});
    }
    const auto result = platform::ApplicationRegistry::shared().open(path, application);
    if (result.succeeded)
        return std::nullopt;
    // The registry's own message becomes the failure reason beneath the description.
    return Error(
        kOpenWithDomain, 2,
        {{ErrorKey::localizedDescription,
          QStringLiteral("“%1” could not be opened with the chosen application.").arg(itemName(path))},
         {ErrorKey::localizedFailureReason, result.message}});
}

QCoro::Task<> chooseApplicationAndOpenTask(QUrl url) {
    const QString name = itemName(url::localPath(url));
    // No parent window and no filter; the prompt names the item.
    const auto application = co_await AppPicker::chooseApplication(
        nullptr, {}, QStringLiteral("Choose the app to open “") + name + QStringLiteral("” with."));
    // A cancelled picker ends the task quietly, with no error shown.
    if (!application)
        co_return;
    if (const auto failure = openNow(url, application->url))
        co_await presentAsync(*failure, nullptr);
}

} // namespace

platform::Menu &addOpenWithItem(platform::Menu &menu, const QUrl &url) {
    auto item = menu.addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Open With")));
    // The URL is copied into the builder, and the submenu's rows are made only when it opens.
    setLazySubmenu(*item, [url] { return openWithMenu(url); });
    return menu;
}

std::shared_ptr<KvMenu> openWithMenu(const QUrl &url) {
    auto menu = KvMenu::create();
    // The folder flag falls back to false when it cannot be read, so such an item gets the default
    // separator.
    const bool isDirectory = url::boolResourceValue(url, url::ResourceKey::isDirectory, false);
    const auto applications = platform::ApplicationRegistry::shared().applicationsToOpen(url::localPath(url));

    QSet<QString> listedNames;
    int index = 0;
    for (const auto &application : applications) {
        // Rows are keyed by shown name: a later application with the same name is skipped even
        // when its desktop file differs, so the registry's order decides which one stays.
        if (listedNames.contains(localizedName(application)))
            continue;
        listedNames.insert(localizedName(application));
        // Each row captures the item's URL and the application's desktop-file URL, not the
        // listing.
        auto item = addCallbackItem(*menu, titleOf(application),
                                    [url, entry = application.url] { openURL(url, entry); });
        item->setImage(platform::applicationImage(application, kApplicationIconSize));
        // The default application stands apart from the others.
        if (index == 0 && !isDirectory)
            menu->addSeparator();
        ++index;
    }
    // This separator is always added, even when the list is empty or Other… is left out.
    menu->addSeparator();
    if (KvApp::hasEntitlement(KvApp::Entitlement::filesUserSelectedReadOnly) ||
        KvApp::hasEntitlement(KvApp::Entitlement::filesUserSelectedReadWrite))
        addCallbackItem(*menu, QStringLiteral("Other…"), [url] { chooseApplicationAndOpen(url); });
    return menu;
}

void openURL(const QUrl &url, const QUrl &application) {
    // The open runs on a later event-loop turn tied to the application object, and its failure is
    // shown modally.
    QTimer::singleShot(0, QCoreApplication::instance(), [url, application] {
        if (const auto failure = openNow(url, application))
            presentAsModal(*failure);
    });
}

void chooseApplicationAndOpen(const QUrl &url) {
    // The task's result is discarded; the application object is the context that keeps it running.
    QCoro::connect(chooseApplicationAndOpenTask(url), QCoreApplication::instance(), [] {});
}

} // namespace kestrova
