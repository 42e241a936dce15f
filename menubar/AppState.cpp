#include "AppState.h"

#include "MenuBarItem.h"
#include "ScreenHooks.h"
#include "StatusItemVisibility.h"

#include "foundation/app/KvApp.h"
#include "foundation/app/Log.h"
#include "store/DefaultsKeys.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestrova {

AppState &AppState::shared() {
    // Owned by the application, so it goes before the event loop's objects do.
    static AppState *const state = new AppState(
        Environment{.isFirstLaunch = KvApp::isFirstLaunch(),
                    .ensureVisibility =
                        [](const std::shared_ptr<platform::StatusItem> &item) { ensureVisibility(item); }},
        QCoreApplication::instance());
    return *state;
}

AppState::AppState(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {
    checkSandboxMigration();
    // The status items are made after this object; a turn later they all exist.
    QTimer::singleShot(0, this, &AppState::runLaunchSteps);
}

AppState::~AppState() = default;

void AppState::checkSandboxMigration() {
    const auto &hasMigratedSandbox = Defaults::Keys::hasMigratedSandbox();
    if (m_environment.isFirstLaunch) {
        Defaults::set(hasMigratedSandbox, true);
        return;
    }
    if (Defaults::get(hasMigratedSandbox))
        return;
    if (Defaults::get(Defaults::Keys::folders()).empty() &&
        !Defaults::get(Defaults::Keys::rootSandboxURLBookmark()))
        return;

    // Asking the user to pick every folder again would change nothing here: access to a folder needs no
    // grant beyond its file permissions.
    log({"Folder permissions are not requested again: folder access needs no grant on this system"},
        LogType::info);
    Defaults::set(hasMigratedSandbox, true);
}

void AppState::runLaunchSteps() {
    if (m_environment.isFirstLaunch) {
        if (const auto &showWelcomeWindow = ScreenHooks::shared().showWelcomeWindow)
            showWelcomeWindow();
    }
    const auto statusItems = statusItemRegistry();
    if (statusItems.empty() || !m_environment.ensureVisibility)
        return;
    m_environment.ensureVisibility(statusItems.front());
}

} // namespace kestrova
