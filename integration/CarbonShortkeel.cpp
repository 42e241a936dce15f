/*
 * Keeps the registered global hot keys and routes the backend's key events to them.
 * registerShortcut grabs a chord on the current backend under a fresh id and stores a HotKey with
 * its callbacks; handleHotKeyEvent finds the HotKey by that id and calls its down or up callback.
 * While a recording sink is set, the backend gets handleRecordedEvent as well. It passes pressed
 * shortcuts to the sink and marks them, so that handleHotKeyEvent swallows their releases. All of
 * it lives in one State; setBackend and releaseAll drop every hot key, so shortcuts must be
 * registered again afterwards.
 */
#include "CarbonShortkeel.h"

#include "ShortkeelKeys.h"
#include "ShortkeelStorage.h"

#include "platform/desktop/hotkeys/HotKeyBackend.h"
#include "platform/observation/NotificationCenter.h"
#include "store/DefaultsKeys.h"
#include "store/Folder.h"
#include "store/ShortkeelHandlers.h"

#include <limits>
#include <set>

namespace kestrova::CarbonShortkeel {

namespace {

struct State {
    std::map<std::int64_t, std::shared_ptr<HotKey>> hotKeys;
    // Only grows, so no id is handed out twice, even after releaseAll or a registration that
    // failed.
    std::int64_t hotKeyIdCounter = 0;
    std::shared_ptr<platform::desktop::HotKeyBackend> backend;
    Callback recordingSink;
    // Hot keys pressed into the recording sink: their releases are no one's.
    std::set<std::int64_t> recordedPresses;
};

State &state() {
    static State shared;
    return shared;
}

void handleHotKeyEvent(std::uint32_t id, bool isPress) {
    // A release whose press went to the recording sink is swallowed once and its mark removed, so
    // no onKeyUp runs without its onKeyDown.
    if (!isPress && state().recordedPresses.erase(id) != 0)
        return;
    const auto found = state().hotKeys.find(id);
    if (found == state().hotKeys.end())
        return;
    // Kept alive through the call: a callback may take its own hot key down.
    const std::shared_ptr<HotKey> hotKey = found->second;
    const Callback &callback = isPress ? hotKey->onKeyDown : hotKey->onKeyUp;
    if (callback)
        callback(hotKey->shortcut);
}

void handleRecordedEvent(std::uint32_t id, bool isPress) {
    const auto found = state().hotKeys.find(id);
    if (found == state().hotKeys.end())
        return;
    if (!isPress) {
        state().recordedPresses.erase(id);
        return;
    }
    state().recordedPresses.insert(id);
    // A copy: recording it stores the shortcut, which may take this very hot key down.
    const Shortkeel::Shortcut shortcut = found->second->shortcut;
    if (const Callback sink = state().recordingSink)
        sink(shortcut);
}

void installRecordingSink() {
    State &shared = state();
    if (!shared.backend)
        return;
    // The backend gets handleRecordedEvent only while a sink is set; otherwise it gets an empty
    // handler.
    shared.backend->setRecordingSink(shared.recordingSink ? &handleRecordedEvent
                                                          : platform::desktop::HotKeyBackend::Handler());
}

} // namespace

void registerShortcut(const Shortkeel::Shortcut &shortcut, Callback onKeyDown, Callback onKeyUp) {
    State &shared = state();
    // Incremented before any check, so a call that returns early still uses up an id. The backend
    // takes 32-bit ids, so past 4294967295 nothing more is registered.
    const std::int64_t id = ++shared.hotKeyIdCounter;
    if (!shared.backend || id > std::numeric_limits<std::uint32_t>::max())
        return;
    const auto chord = Shortkeel::hotKeyChord(shortcut);
    if (!chord)
        return;
    // With no stored name, key code 49 and modifiers 256 would give the name keys-49-256.
    const auto names = Shortkeel::namesStoring(shortcut);
    // Registered for no stored name (never by the application itself): named by its keys, still stable.
    const Shortkeel::Name name =
        names.empty()
            ? Shortkeel::Name(
                  QStringLiteral("keys-%1-%2").arg(shortcut.carbonKeyCode).arg(shortcut.carbonModifiers))
            : names.front();
    // A refused grab stores nothing, so the map holds only the hot keys the backend took.
    if (!shared.backend->grab(static_cast<std::uint32_t>(id), *chord, {name.rawValue, describe(name)}))
        return;
    shared.hotKeys[id] = std::make_shared<HotKey>(
        HotKey{shortcut, id, name.rawValue, std::move(onKeyDown), std::move(onKeyUp)});
    // Set once, when the first hot key is registered on this backend.
    if (!shared.backend->hasHandler())
        shared.backend->setHandler(&handleHotKeyEvent);
}

void unregister(const Shortkeel::Shortcut &shortcut) {
    State &shared = state();
    // Every hot key with an equal shortcut is released, not just the first.
    for (auto entry = shared.hotKeys.begin(); entry != shared.hotKeys.end();) {
        if (entry->second->shortcut != shortcut) {
            ++entry;
            continue;
        }
        if (shared.backend) {
            shared.backend->release(static_cast<std::uint32_t>(entry->first));
            // Taken down for a while (an open menu) the name still stores it; cleared or replaced it does
            // not.
            const QString &name = entry->second->name;
            if (Shortkeel::getShortcut(Shortkeel::Name(name)) != shortcut)
                shared.backend->forget(name);
        }
        entry = shared.hotKeys.erase(entry);
    }
}

void enable(const Shortkeel::Name &name) {
    const auto shortcut = Shortkeel::getShortcut(name);
    // A shortcut that is already registered is skipped, so each one is grabbed only once.
    if (!shortcut || Shortkeel::registeredShortcuts().contains(*shortcut))
        return;
    registerShortcut(*shortcut, &Shortkeel::handleOnKeyDown, &Shortkeel::handleOnKeyUp);
    Shortkeel::registeredShortcuts().insert(*shortcut);
}

void disable(const Shortkeel::Name &name) {
    const auto shortcut = Shortkeel::getShortcut(name);
    if (!shortcut)
        return;
    unregister(*shortcut);
    Shortkeel::registeredShortcuts().erase(*shortcut);
}

const std::map<std::int64_t, std::shared_ptr<HotKey>> &hotKeys() {
    return state().hotKeys;
}

std::int64_t hotKeyIdCounter() {
    return state().hotKeyIdCounter;
}

QString describe(const Shortkeel::Name &name) {
    if (name == Shortkeel::Name::toggleMenu())
        return QStringLiteral("Open the Kestrova menu");
    for (const Folder &folder : Defaults::get(Defaults::Keys::folders())) {
        if (folder.shortcutName() == name)
            return QStringLiteral("Open the menu of %1").arg(folder.title());
    }
    return QStringLiteral("Kestrova shortcut %1").arg(name.rawValue);
}

void setRecordingSink(Callback sink) {
    state().recordingSink = std::move(sink);
    installRecordingSink();
}

// Everything held is released on the old backend first, since the ids and grabs belong to it. Its
// recording sink is cleared so it no longer calls into this state.
void setBackend(std::shared_ptr<platform::desktop::HotKeyBackend> backend) {
    releaseAll();
    if (state().backend)
        state().backend->setRecordingSink({});
    state().backend = std::move(backend);
    if (state().backend) {
        // Changes reported by the backend become notifications on the default center, for
        // observers of assigned triggers and of availability.
        state().backend->setAssignedTriggersObserver([] {
            platform::NotificationCenter::defaultCenter().post(
                {Shortkeel::assignedTriggersDidChange, nullptr, {}});
        });
        state().backend->setAvailabilityObserver([] {
            platform::NotificationCenter::defaultCenter().post(
                {Shortkeel::globalShortcutsAvailabilityDidChange, nullptr, {}});
        });
    }
    // A sink set before the backend changed is handed on to the new one.
    installRecordingSink();
}

platform::desktop::HotKeyBackend *backend() {
    return state().backend.get();
}

// False when there is no backend.
bool offersGlobalShortcuts() {
    return state().backend && state().backend->offersGlobalShortcuts();
}

void releaseAll() {
    if (state().backend)
        state().backend->releaseAll();
    state().hotKeys.clear();
    state().recordedPresses.clear();
    // registeredShortcuts is cleared too, so that enable registers each name again.
    Shortkeel::registeredShortcuts().clear();
}

} // namespace kestrova::CarbonShortkeel
