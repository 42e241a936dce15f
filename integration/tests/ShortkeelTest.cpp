/*
 * Exercises the shortcut store, hot-key grabbing through a fake desktop backend, and the delivery
 * of presses to listeners and event streams. Each test gets a fresh fake backend and shared
 * service from SetUp, plus a log of every change notification paired with the shortcut read back
 * at that moment. TearDown erases stored "Shortkeel_" entries and resets the folders, then unsets
 * the service and backend, so no test sees another's state. Streams start and stop through the
 * main queue, so tests that use them pump the Qt event loop before checking what the backend
 * holds.
 */
#include "integration/CarbonShortkeel.h"
#include "integration/ShortkeelEvents.h"
#include "integration/ShortkeelKeys.h"
#include "integration/ShortkeelService.h"
#include "integration/ShortkeelStorage.h"

#include "FakeHotKeyBackend.h"

#include "platform/observation/NotificationCenter.h"
#include "platform/defaults/UserDefaults.h"
#include "store/DefaultsKeys.h"
#include "store/Folder.h"
#include "store/ShortkeelHandlers.h"

#include "platform/testing/EventLoop.h"

#include <QCoreApplication>

#include <set>

#include <gtest/gtest.h>

using namespace kestrova;
using platform::PropertyListValue;
using Shortkeel::Name;
using Shortkeel::Shortcut;
using Chord = platform::desktop::HotKeyChord;
using kestrova::testing::processEventsUntil;
using Shortkeel::EventType;

namespace {

// The tests expect this stored shortcut to reach the backend as the chord on the next line, and to
// be described as "Super+Shift+K" while the desktop assigns nothing else.
const Shortcut kCommandShiftK{40, 768};
const Chord kSuperShiftK{45, Chord::superMask | Chord::shiftMask};

// Runs the main queue up to what was posted before the call: streams start and stop there.
void runMainQueue() {
    // Queued calls run in posting order, so once this flag is set, every call posted before it has
    // run too.
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    // Fails the test if the event loop times out before the posted call runs.
    EXPECT_TRUE(processEventsUntil([&] { return reached; }));
}

// Keeps what a stream gives until it ends.
QCoro::Task<> collectEvents(AsyncStream<EventType>::Iterator *iterator, std::vector<EventType> *received) {
    // Ends only when next() yields no value, which is when the stream finishes, for example after
    // cancel(). Both pointers must outlive the task, so each test keeps them on its stack.
    for (;;) {
        auto next = iterator->next();
        const std::optional<EventType> event = co_await next;
        if (!event)
            co_return;
        received->push_back(*event);
    }
}

class ShortkeelTest : public ::testing::Test {
protected:
    // The backend is installed before the service, so any grab made later in the test reaches the
    // fake.
    void SetUp() override {
        CarbonShortkeel::setBackend(backend);
        ShortcutService::setShared(std::make_shared<ShortkeelService>());
        // Each entry pairs the announced name with a fresh read, so a test can check that the
        // store was written before the announcement.
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            Shortkeel::shortcutByNameDidChange, nullptr, [this](const platform::Notification &notification) {
                // The notification's userInfo must hold a Name under "name"; otherwise at() or
                // any_cast throws.
                const auto name = std::any_cast<Name>(notification.userInfo.at(QStringLiteral("name")));
                // Observers see the value that was just stored.
                changes.push_back({name.rawValue, Shortkeel::getShortcut(name)});
            });
    }
    // The observer goes first, so no clean-up step that follows can append to this fixture's log.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
        for (const auto &[key, value] : suite().dictionaryRepresentation()) {
            // Only entries with this prefix are erased; every other default is left alone.
            if (key.startsWith(QStringLiteral("Shortkeel_")))
                suite().removeObject(key);
        }
        // Folders stored by a test would otherwise carry over into the next one.
        Defaults::Keys::folders().reset();
        ShortcutService::setShared(nullptr);
        CarbonShortkeel::setBackend(nullptr);
    }

    static platform::UserDefaults &suite() { return *platform::UserDefaults::standard(); }
    // Returns the raw stored value without parsing it, so tests can tell false, JSON text and
    // hand-damaged text apart.
    static std::optional<PropertyListValue> stored(const QString &name) {
        return suite().object(Name(name).userDefaultsKey());
    }

    // The fake records what was asked of it: live grabs by id, every grab attempt in order,
    // refused chords, desktop-assigned labels, labels given, and names forgotten.
    std::shared_ptr<kestrova::testing::FakeHotKeyBackend> backend =
        std::make_shared<kestrova::testing::FakeHotKeyBackend>();
    std::vector<std::pair<QString, std::optional<Shortcut>>> changes;

private:
    platform::NotificationCenter::ObserverId m_observer = 0;
};

} // namespace

TEST_F(ShortkeelTest, StoresTheJsonTextClearsToFalseOnceAndAnnouncesEachChange) {
    const Name name(QStringLiteral("toggleMenu"));
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    // Never set: clearing writes nothing and announces nothing.
    Shortkeel::setShortcut(std::nullopt, name);
    // No entry is created for a name that never had one.
    EXPECT_EQ(stored(name.rawValue), std::nullopt);
    EXPECT_TRUE(changes.empty());

    Shortkeel::setShortcut(kCommandShiftK, name);
    // The shortcut is stored as JSON text with these two members.
    EXPECT_EQ(stored(name.rawValue),
              PropertyListValue(QStringLiteral(R"({"carbonKeyCode":40,"carbonModifiers":768})")));
    EXPECT_EQ(Shortkeel::getShortcut(name), kCommandShiftK);

    Shortkeel::setShortcut(std::nullopt, name);
    Shortkeel::setShortcut(std::nullopt, name);
    // Two clears store false once, and the log shows one announcement for the set and one for the
    // first clear only.
    EXPECT_EQ(stored(name.rawValue), PropertyListValue(false));
    using Change = std::pair<QString, std::optional<Shortcut>>;
    EXPECT_EQ(changes, (std::vector<Change>{{name.rawValue, kCommandShiftK}, {name.rawValue, std::nullopt}}));

    // What others wrote: members in the other order or one more read as the shortcut; a missing member or
    // text members read as none and stay as they are.
    suite().setObject(PropertyListValue(QStringLiteral(R"({"carbonModifiers":256,"carbonKeyCode":1,"x":2})")),
                      name.userDefaultsKey());
    // Member order and the extra "x" member do not matter to the reader.
    EXPECT_EQ(Shortkeel::getShortcut(name), (Shortcut{1, 256}));
    const PropertyListValue damaged(QStringLiteral(R"({"carbonKeyCode":"1","carbonModifiers":"256"})"));
    suite().setObject(damaged, name.userDefaultsKey());
    Shortkeel::setShortcut(std::nullopt, name);
    EXPECT_EQ(stored(name.rawValue), damaged);
    // The damaged text reads as no shortcut, so this clear changes nothing: it neither overwrites
    // the text nor announces.
    EXPECT_EQ(changes.size(), 2u);

    // A default is stored only where nothing at all is.
    const Name withDefault = Shortkeel::makeName(QStringLiteral("fresh"), Shortcut{2, 4096});
    // The key "fresh" was absent, so makeName stored its default.
    EXPECT_EQ(Shortkeel::getShortcut(withDefault), (Shortcut{2, 4096}));
    Shortkeel::makeName(name.rawValue, Shortcut{2, 4096});
    // An entry already exists, even an unreadable one, so the default is not written over it.
    EXPECT_EQ(stored(name.rawValue), damaged);
    Shortkeel::setShortcut(Shortcut{3, 256}, withDefault);
    Shortkeel::reset({withDefault});
    // reset brings back the default given to makeName, not just "none".
    EXPECT_EQ(Shortkeel::getShortcut(withDefault), (Shortcut{2, 4096}));
}

TEST_F(ShortkeelTest, AStoredShortcutIsGrabbedOnceAndARefusedOneIsNeverTriedAgain) {
    // Grab ids come from a shared counter, so expectations are offsets from its value here.
    const std::int64_t before = CarbonShortkeel::hotKeyIdCounter();
    Shortkeel::setShortcut(kCommandShiftK, Name(QStringLiteral("first")));
    // Nothing listens, yet the key is live.
    EXPECT_EQ(backend->grabbed, (std::map<std::uint32_t, Chord>{{before + 1, kSuperShiftK}}));
    EXPECT_TRUE(backend->hasHandler());

    // The same shortcut under another name: the registered set keeps it from a second grab.
    Shortkeel::setShortcut(kCommandShiftK, Name(QStringLiteral("second")));
    CarbonShortkeel::enable(Name(QStringLiteral("second")));
    // Explicit enabling of the second name still adds no grab attempt.
    EXPECT_EQ(backend->grabs.size(), 1u);

    // Held by another program: refused silently, the identifier used up, kept in the registered set.
    const Shortcut controlA{0, 4096};
    // This is the chord that controlA maps to, as the grab count below shows.
    backend->heldElsewhere.insert(Chord{38, Chord::controlMask});
    Shortkeel::setShortcut(controlA, Name(QStringLiteral("third")));
    EXPECT_EQ(Shortkeel::getShortcut(Name(QStringLiteral("third"))), controlA);
    EXPECT_TRUE(Shortkeel::registeredShortcuts().contains(controlA));
    // The refused shortcut is stored and registered, yet only the first hot key exists.
    EXPECT_EQ(CarbonShortkeel::hotKeys().size(), 1u);
    CarbonShortkeel::enable(Name(QStringLiteral("third")));
    Folder::setAllShortcutsEnabled(true);
    // Neither enabling by name nor enabling all folders tries the refused one again: one grab plus
    // the single refused attempt make 2.
    EXPECT_EQ(backend->grabs.size(), 2u);
    backend->heldElsewhere.clear();
    Shortkeel::setShortcut(Shortcut{1, 4096}, Name(QStringLiteral("fourth")));
    // The next grab gets before + 3, so the refused attempt used up before + 2.
    EXPECT_EQ(backend->grabs.back(), before + 3);

    // Where the desktop assigned other keys, those are what the shortcut shows.
    EXPECT_EQ(Shortkeel::description(kCommandShiftK), QStringLiteral("Super+Shift+K"));
    backend->assigned[before + 1] = QStringLiteral("Ctrl+Alt+K");
    // A desktop label for the hot key's id takes over the description.
    EXPECT_EQ(Shortkeel::description(kCommandShiftK), QStringLiteral("Ctrl+Alt+K"));

    // No such key here (Function), or a hand-edited number out of range: nothing is grabbed.
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::function.rawValue, 256}, Name(QStringLiteral("fifth")));
    Shortkeel::setShortcut(Shortcut{40, 1 << 20}, Name(QStringLiteral("sixth")));
    // Only "first" and "fourth" hold grabs; the Function key and the out-of-range modifier mask
    // produced none.
    EXPECT_EQ(backend->grabbed.size(), 2u);
}

TEST_F(ShortkeelTest, AStoredKeyWithoutControlOptionOrCommandIsGrabbedOnlyWhenItIsAFunctionKey) {
    // Hand-edited settings: plain "g", Caps Lock, Shift+A would be taken from every other program.
    const Name plain(QStringLiteral("plain"));
    // Written straight to the store, so it bypasses any check in setShortcut.
    suite().setObject(PropertyListValue(QStringLiteral(R"({"carbonKeyCode":5,"carbonModifiers":0})")),
                      plain.userDefaultsKey());
    CarbonShortkeel::enable(plain);
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::capsLock.rawValue, 0}, Name(QStringLiteral("caps")));
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::a.rawValue, Shortkeel::shiftKey},
                           Name(QStringLiteral("shifted")));
    auto listening = Shortkeel::onKeyDown(plain, [] {});
    // Enabling, storing and listening all leave these three ungrabbed.
    EXPECT_TRUE(backend->grabbed.empty());

    // A function key may stand alone or with Shift; Option alone with a letter is a chord too.
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::f12.rawValue, 0}, Name(QStringLiteral("f12")));
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::f5.rawValue, Shortkeel::shiftKey},
                           Name(QStringLiteral("f5")));
    Shortkeel::setShortcut(Shortcut{Shortkeel::Key::g.rawValue, Shortkeel::optionKey},
                           Name(QStringLiteral("alt")));
    std::set<Chord> grabbed;
    for (const auto &[id, chord] : backend->grabbed)
        grabbed.insert(chord);
    EXPECT_EQ(grabbed,
              (std::set<Chord>{Chord{96, 0}, Chord{71, Chord::shiftMask}, Chord{42, Chord::altMask}}));
}

TEST_F(ShortkeelTest, ClearingOneOfTwoNamesWithOneShortcutKeepsTheOthersHotKey) {
    const Name first(QStringLiteral("first"));
    const Name second(QStringLiteral("second"));
    Shortkeel::setShortcut(kCommandShiftK, first);
    Shortkeel::setShortcut(kCommandShiftK, second);
    int secondRuns = 0;
    auto listening = Shortkeel::onKeyDown(second, [&] { ++secondRuns; });

    // The second name still stores the shortcut, so its hot key stays.
    Shortkeel::setShortcut(std::nullopt, first);
    backend->press(kSuperShiftK);
    EXPECT_EQ(secondRuns, 1);
    // Replacing it under the first name keeps it too.
    Shortkeel::setShortcut(kCommandShiftK, first);
    // Moving the first name to another shortcut must not unregister the one the second name still
    // holds.
    Shortkeel::setShortcut(Shortcut{1, 256}, first);
    backend->press(kSuperShiftK);
    EXPECT_EQ(secondRuns, 2);

    // The last name to let go takes it down.
    Shortkeel::setShortcut(std::nullopt, second);
    // With no name left storing it, the shortcut leaves the registered set and presses run
    // nothing.
    EXPECT_FALSE(Shortkeel::registeredShortcuts().contains(kCommandShiftK));
    backend->press(kSuperShiftK);
    EXPECT_EQ(secondRuns, 2);
}

TEST_F(ShortkeelTest, PressesAndReleasesRunTheListenersOfEveryNameBoundToTheShortcut) {
    Shortkeel::setShortcut(kCommandShiftK, Name::toggleMenu());
    Shortkeel::setShortcut(kCommandShiftK, Name(QStringLiteral("first")));
    std::vector<QString> ran;
    auto toggle = Shortkeel::onKeyDown(Name::toggleMenu(), [&] { ran.push_back(QStringLiteral("down")); });
    auto first =
        Shortkeel::onKeyDown(Name(QStringLiteral("first")), [&] { ran.push_back(QStringLiteral("first")); });
    auto up = Shortkeel::onKeyUp(Name::toggleMenu(), [&] { ran.push_back(QStringLiteral("up")); });

    backend->press(kSuperShiftK);
    backend->press(kSuperShiftK, false);
    // One press runs the key-down listeners of both names; the release runs the key-up listener.
    EXPECT_EQ(ran,
              (std::vector<QString>{QStringLiteral("down"), QStringLiteral("first"), QStringLiteral("up")}));

    Shortkeel::setPaused(true);
    backend->press(kSuperShiftK);
    backend->press(kSuperShiftK, false);
    Shortkeel::setPaused(false);
    // While paused, presses and releases reach no listener.
    EXPECT_EQ(ran.size(), 3u);

    // A hot key whose entry went meanwhile runs nothing.
    const std::uint32_t id = backend->grabbed.begin()->first;
    // The registration entry is removed, and the fake grab is restored under the old id to
    // simulate a press arriving for a hot key whose entry is gone.
    CarbonShortkeel::unregister(kCommandShiftK);
    backend->grabbed[id] = kSuperShiftK;
    backend->press(kSuperShiftK);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(ShortkeelTest, FolderHotKeysGoDownWhileAMenuIsOpenAndARemovedFolderKeepsFalse) {
    const Folder folder(QUuid::createUuid(), {});
    // The folder must be stored before its shortcut, for the folder-enabling calls to reach it.
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    Shortkeel::setShortcut(kCommandShiftK, folder.shortcutName());
    ASSERT_EQ(backend->grabbed.size(), 1u);

    Folder::setAllShortcutsEnabled(false);
    EXPECT_TRUE(backend->grabbed.empty());
    Folder::setAllShortcutsEnabled(true);
    Folder::setAllShortcutsEnabled(true);
    EXPECT_EQ(backend->grabbed.size(), 1u);
    // A second enable is a no-op: there are two grab attempts in total, the first and the re-grab.
    EXPECT_EQ(backend->grabs.size(), 2u);

    // Before a relaunch every grab is let go, so that the new instance can take them.
    CarbonShortkeel::releaseAll();
    EXPECT_TRUE(backend->grabbed.empty());
    // releaseAll empties the registered set as well as the backend's grabs.
    EXPECT_TRUE(Shortkeel::registeredShortcuts().empty());
    Folder::setAllShortcutsEnabled(true);

    folder.remove();
    // A removed folder's entry is overwritten with false, not deleted, and its hot key stays down.
    EXPECT_EQ(stored(folder.shortcutName().rawValue), PropertyListValue(false));
    EXPECT_TRUE(backend->grabbed.empty());
}

TEST_F(ShortkeelTest, AHotKeyCarriesItsFolderAndNameAndIsForgottenOnlyWhenNoLongerStored) {
    Folder folder(QUuid::createUuid(), {});
    folder.customTitle = QStringLiteral("Documents");
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    const Name name = folder.shortcutName();
    Shortkeel::setShortcut(kCommandShiftK, name);
    ASSERT_EQ(backend->labels.size(), 1u);
    EXPECT_EQ(backend->labels.begin()->second,
              (platform::desktop::HotKeyLabel{name.rawValue, QStringLiteral("Open the menu of Documents")}));

    // A menu opening takes the keys down for a while: the name still has its shortcut.
    Folder::setAllShortcutsEnabled(false);
    Folder::setAllShortcutsEnabled(true);
    // A temporary disable does not forget the name at the desktop.
    EXPECT_TRUE(backend->forgotten.empty());
    EXPECT_EQ(backend->labels.rbegin()->second.name, name.rawValue);

    // Another shortcut for the name: the same name grabs it, the old keys are forgotten under it; cleared,
    // the name is forgotten again.
    Shortkeel::setShortcut(Shortcut{1, 4096}, name);
    // The old keys are forgotten once under the name before the new ones are grabbed.
    EXPECT_EQ(backend->forgotten, std::vector<QString>{name.rawValue});
    EXPECT_EQ(backend->labels.rbegin()->second.name, name.rawValue);
    Shortkeel::setShortcut(std::nullopt, name);
    // Clearing forgets the name a second time and leaves nothing grabbed.
    EXPECT_EQ(backend->forgotten, (std::vector<QString>{name.rawValue, name.rawValue}));
    EXPECT_TRUE(backend->grabbed.empty());
}

TEST_F(ShortkeelTest, EventStreamsGetPressesAndReleasesAndLetTheHotKeyGoWhenTheyEnd) {
    const Name &name = Name::toggleMenu();
    Shortkeel::setShortcut(kCommandShiftK, name);
    // Disabled here, so the grab seen later comes from listening alone.
    CarbonShortkeel::disable(name);
    ASSERT_TRUE(backend->grabbed.empty());

    auto everything = Shortkeel::events(name).makeAsyncIterator();
    std::vector<EventType> received;
    // The task is started without awaiting it; it runs while the loop is pumped.
    collectEvents(&everything, &received);
    int releases = 0;
    CancellationToken stopWaiting;
    // Counts key-up events only, until stopWaiting is cancelled.
    QCoro::Task<> waiting = Shortkeel::awaitEvents(
        EventType::keyUp, name, [&releases] { ++releases; }, stopWaiting);
    // Listening makes the hot key live again.
    ASSERT_TRUE(processEventsUntil([&] { return !backend->grabbed.empty(); }));

    for (int round = 0; round < 2; ++round) {
        backend->press(kSuperShiftK);
        backend->press(kSuperShiftK, false);
    }
    // Both consumers are fed asynchronously, so the test waits rather than checking at once.
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 4 && releases >= 2; }));
    EXPECT_EQ(received,
              (std::vector{EventType::keyDown, EventType::keyUp, EventType::keyDown, EventType::keyUp}));
    EXPECT_EQ(releases, 2);

    Shortkeel::setPaused(true);
    backend->press(kSuperShiftK);
    // This paused press must not reach the stream: the count stays 4 below.
    Shortkeel::setPaused(false);

    // Cancelled, the waiting ends; the other stream still holds the hot key.
    stopWaiting.cancel();
    kestrova::testing::awaitTask(std::move(waiting));
    // Lets a stop that the cancellation posted take effect before the check.
    runMainQueue();
    EXPECT_FALSE(backend->grabbed.empty());

    // The consumer stops: the stream ends and, as nothing else listens, the hot key goes down.
    everything.cancel();
    // The hot key goes down only after the stream's end has run on the main queue.
    ASSERT_TRUE(processEventsUntil([&] { return backend->grabbed.empty(); }));
    EXPECT_FALSE(Shortkeel::registeredShortcuts().contains(kCommandShiftK));
    EXPECT_EQ(received.size(), 4u);
    // Stored again, it is live again.
    Shortkeel::setShortcut(kCommandShiftK, name);
    // Storing again grabs again, even though the name was disabled earlier.
    EXPECT_EQ(backend->grabbed.size(), 1u);
}

TEST_F(ShortkeelTest, AStreamEndedAtOnceKeepsTheHotKeyOfAnotherNameOfTheSameShortcut) {
    const Name first(QStringLiteral("first"));
    const Name second(QStringLiteral("second"));
    const Shortcut controlA{0, 4096};
    Shortkeel::setShortcut(controlA, first);
    CarbonShortkeel::disable(first);
    // The stream is dropped as soon as it is made, so it starts and ends in the same queue run.
    Shortkeel::events(first);
    runMainQueue();
    // The stream's end leaves the disabled name ungrabbed.
    EXPECT_TRUE(backend->grabbed.empty());

    Shortkeel::setShortcut(kCommandShiftK, first);
    Shortkeel::setShortcut(kCommandShiftK, second);
    int secondRuns = 0;
    auto listening = Shortkeel::onKeyDown(second, [&] { ++secondRuns; });
    Shortkeel::events(first);
    runMainQueue();
    backend->press(kSuperShiftK);
    // Ending the first name's stream left the shared hot key that the second name listens on.
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(ShortkeelTest, RemovingAllHandlersLeavesTheStreamsAndTheHotKeysTheyUse) {
    const Name onlyActions(QStringLiteral("onlyActions"));
    const Name actionsOfShared(QStringLiteral("actionsOfShared"));
    const Name streamOfShared(QStringLiteral("streamOfShared"));
    const Shortcut controlA{0, 4096};
    Shortkeel::setShortcut(controlA, onlyActions);
    Shortkeel::setShortcut(kCommandShiftK, actionsOfShared);
    Shortkeel::setShortcut(kCommandShiftK, streamOfShared);
    std::vector<QString> ran;
    auto down = Shortkeel::onKeyDown(onlyActions, [&] { ran.push_back(QStringLiteral("onlyActions")); });
    auto up = Shortkeel::onKeyUp(onlyActions, [&] { ran.push_back(QStringLiteral("onlyActions up")); });
    auto shared = Shortkeel::onKeyDown(actionsOfShared, [&] { ran.push_back(QStringLiteral("shared")); });
    auto stream = Shortkeel::events(streamOfShared).makeAsyncIterator();
    std::vector<EventType> received;
    collectEvents(&stream, &received);
    runMainQueue();
    // Two shortcuts are in use: controlA by the action-only name, and the shared one by the action
    // and the stream.
    ASSERT_EQ(backend->grabbed.size(), 2u);

    Shortkeel::removeAllHandlers();
    EXPECT_EQ(backend->grabbed.size(), 1u);
    // Only the shortcut still used by a stream keeps its grab.
    EXPECT_EQ(backend->grabbed.begin()->second, kSuperShiftK);
    EXPECT_FALSE(Shortkeel::registeredShortcuts().contains(controlA));
    EXPECT_TRUE(Shortkeel::registeredShortcuts().contains(kCommandShiftK));

    Shortkeel::handleOnKeyDown(controlA);
    Shortkeel::handleOnKeyUp(controlA);
    backend->press(kSuperShiftK);
    // No removed action runs, whether the handlers are called directly or the key is pressed.
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    // The stream still receives the press.
    EXPECT_EQ(received, std::vector{EventType::keyDown});

    // The subscriptions of removed actions do nothing any more: the stream's hot key stays.
    shared.cancel();
    // Cancelling a removed action's subscription releases nothing.
    EXPECT_EQ(backend->grabbed.size(), 1u);
    stream.cancel();
    runMainQueue();
    // Ending the stream is what finally takes the shared hot key down.
    EXPECT_TRUE(backend->grabbed.empty());
}
