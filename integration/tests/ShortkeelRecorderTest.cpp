/*
 * Drives the shortcut recorder row end to end. A click starts recording, and key events are built
 * the way the X server reports them and sent through Qt. Each result is checked in four places:
 * the stored shortcut, the fake backend's grabbed chords, the field's text and the change
 * callback. The fixture installs a fake hot-key backend, a fresh shortcut service and a scripted
 * alert presenter. Teardown removes every "Shortkeel_" default, resets the stored folders, unsets
 * the shared objects and unpauses listeners, so a test that fails mid-recording does not affect
 * the next one.
 */
#include "integration/views/ShortkeelRecorder.h"

#include "integration/CarbonShortkeel.h"
#include "integration/ShortkeelKeys.h"
#include "integration/ShortkeelService.h"
#include "integration/ShortkeelStorage.h"

#include "FakeHotKeyBackend.h"
#include "StoredFolders_p.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuItem.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/ScriptedPresenters.h"
#include "store/DefaultsKeys.h"
#include "store/ShortkeelHandlers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrova;
using Shortkeel::Key;
using Shortkeel::Name;
using Shortkeel::RecorderCocoa;
using Shortkeel::Shortcut;
using Chord = platform::desktop::HotKeyChord;
using kestrova::testing::processEventsUntil;

namespace {

// The Qt modifiers that stand for Modifier::control | Modifier::option in the presses below.
constexpr auto kControlAlt = Qt::ControlModifier | Qt::AltModifier;

// A window as a settings screen would hold the recorder: the recorder, then a plain field Tab moves to.
class RecorderWindow {
public:
    // The window must be active before the constructor returns, so clicks and key presses reach
    // the field. onChange is called by the recorder when a recording stores a change or clears the
    // shortcut.
    RecorderWindow(const Name &name, RecorderCocoa::OnChange onChange = {}) {
        auto *layout = new QVBoxLayout(&window);
        recorder = new Shortkeel::Recorder(QStringLiteral("Toggle menu:"), name, std::move(onChange));
        layout->addWidget(recorder);
        next = new QLineEdit;
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    RecorderCocoa *field() const { return recorder->control(); }
    void click() const { QTest::mouseClick(field(), Qt::LeftButton); }

    QWidget window;
    Shortkeel::Recorder *recorder = nullptr;
    QLineEdit *next = nullptr;
};

// A key pressed and released as the X server reports it: the X key code as the native scan code, the
// held modifiers; the press goes where the focus is.
void press(Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int qtKey = Qt::Key_unknown,
           bool release = true) {
    // A key without an X11 code, such as Function, is sent with scan code 0.
    const quint32 keyCode = key.x11KeyCode().value_or(0);
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, keyCode, 0, 0);
    QWidget *target = QApplication::focusWidget();
    // Being an ASSERT in a void function, a failure here returns before any event is sent.
    ASSERT_NE(target, nullptr);
    // What Qt does first with a key: ask whether a shortcut takes it.
    QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, keyCode, 0, 0);
    // The override event goes first, as it does in Qt, so the recorder can claim a combination
    // before any application shortcut acts on it.
    QApplication::sendEvent(target, &override);
    QApplication::sendEvent(target, &down);
    // Leaving out the release models a key still held or repeating.
    if (!release)
        return;
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers, keyCode, 0, 0);
    // The release goes to whatever widget has focus after the press, because Tab may have moved
    // the focus. It falls back to the first target if nothing has focus.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &up);
}

class ShortkeelRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CarbonShortkeel::setBackend(backend);
        ShortcutService::setShared(std::make_shared<ShortkeelService>());
        platform::AlertPresenter::setShared(alerts);
    }
    void TearDown() override {
        RecorderCocoa::setMainMenu({});
        // Removing every key with this prefix ensures no shortcut recorded by one test is loaded
        // by the next.
        for (const auto &[key, value] : platform::UserDefaults::standard()->dictionaryRepresentation()) {
            if (key.startsWith(QStringLiteral("Shortkeel_")))
                platform::UserDefaults::standard()->removeObject(key);
        }
        Defaults::Keys::folders().reset();
        platform::AlertPresenter::setShared(nullptr);
        ShortcutService::setShared(nullptr);
        CarbonShortkeel::setBackend(nullptr);
        Shortkeel::setPaused(false);
    }

    // Recording: no listener runs and the whole keyboard goes to a field; the two begin and end together.
    static bool isTakingKeys() {
        const bool paused = Shortkeel::isPaused();
        // Pausing listeners and grabbing the keyboard must start and end together, so an EXPECT
        // fails whenever only one of them is in effect.
        EXPECT_EQ(paused, QWidget::keyboardGrabber() != nullptr);
        return paused;
    }

    // Scans the fake backend's id-to-chord pairs for a chord that is currently grabbed.
    bool isGrabbed(Chord chord) const {
        for (const auto &[id, held] : backend->grabbed) {
            if (held == chord)
                return true;
        }
        return false;
    }

    const Name name{QStringLiteral("toggleMenu")};
    std::shared_ptr<kestrova::testing::FakeHotKeyBackend> backend =
        std::make_shared<kestrova::testing::FakeHotKeyBackend>();
    std::shared_ptr<kestrova::testing::ScriptedAlertPresenter> alerts =
        std::make_shared<kestrova::testing::ScriptedAlertPresenter>();
};

} // namespace

TEST_F(ShortkeelRecorderTest, ClickRecordsReplacesAndDeleteClearsEachStoredLiveAndShown) {
    std::vector<std::optional<Shortcut>> told;
    RecorderWindow window(name, [&](const std::optional<Shortcut> &shortcut) { told.push_back(shortcut); });
    RecorderCocoa *field = window.field();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Record Shortcut"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(Shortkeel::isPaused());

    // A click starts recording, which pauses every listener until recording ends.
    window.click();
    ASSERT_TRUE(field->isRecording());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Press Shortcut"));
    EXPECT_TRUE(Shortkeel::isPaused());

    // A modifier alone is no combination yet; Control+Alt+K with them held is.
    press(Key::control, Qt::ControlModifier, Qt::Key_Control, /*release=*/false);
    EXPECT_TRUE(field->isRecording());
    // One press does all of it: it stores the shortcut, grabs its chord, shows its description,
    // ends recording, gives up focus and unpauses the listeners.
    press(Key::k, kControlAlt, Qt::Key_K);
    const Shortcut controlAltK =
        Shortkeel::shortcut(Key::k, platform::Modifier::control | platform::Modifier::option);
    EXPECT_EQ(Shortkeel::getShortcut(name), controlAltK);
    EXPECT_TRUE(isGrabbed(*Shortkeel::hotKeyChord(controlAltK)));
    EXPECT_EQ(field->text(), Shortkeel::description(controlAltK));
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(Shortkeel::isPaused());

    // Replaced: the old hot key goes, the new one is live.
    window.click();
    press(Key::f5, Qt::ShiftModifier, Qt::Key_F5);
    const Shortcut shiftF5 = Shortkeel::shortcut(Key::f5, platform::Modifier::shift);
    EXPECT_EQ(Shortkeel::getShortcut(name), shiftF5);
    EXPECT_FALSE(isGrabbed(*Shortkeel::hotKeyChord(controlAltK)));
    EXPECT_TRUE(isGrabbed(*Shortkeel::hotKeyChord(shiftF5)));

    // Delete clears it and records again at once; Escape then ends recording without a change.
    window.click();
    // Clearing stores false rather than removing the key, ungrabs the chord, empties the text and
    // keeps recording.
    press(Key::delete_, Qt::NoModifier, Qt::Key_Backspace);
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    EXPECT_EQ(platform::UserDefaults::standard()->object(name.userDefaultsKey()),
              platform::PropertyListValue(false));
    EXPECT_TRUE(backend->grabbed.empty());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->isRecording());
    press(Key::escape, Qt::NoModifier, Qt::Key_Escape);
    EXPECT_FALSE(field->isRecording());
    EXPECT_FALSE(Shortkeel::isPaused());
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    // Escape adds nothing: told holds the two recordings and the one clearing.
    EXPECT_EQ(told, (std::vector<std::optional<Shortcut>>{controlAltK, shiftF5, std::nullopt}));

    // The clear button does what Delete does.
    Shortkeel::setShortcut(controlAltK, name);
    EXPECT_EQ(field->text(), Shortkeel::description(controlAltK));
    auto *clearButton = field->findChild<QToolButton *>();
    ASSERT_NE(clearButton, nullptr);
    // The button shows only after pending events run, hence the wait.
    ASSERT_TRUE(processEventsUntil([&] { return clearButton->isVisible() && clearButton->isEnabled(); }));
    QTest::mouseClick(clearButton, Qt::LeftButton);
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    EXPECT_TRUE(field->isRecording());
}

TEST_F(ShortkeelRecorderTest, RecordingOverAStoredShortcutAsksForTheKeysAndEscapeShowsItAgain) {
    const Shortcut controlAltK =
        Shortkeel::shortcut(Key::k, platform::Modifier::control | platform::Modifier::option);
    Shortkeel::setShortcut(controlAltK, name);
    RecorderWindow window(name);
    RecorderCocoa *field = window.field();
    // shownText is what the field displays, which may be the stored description or the prompt.
    EXPECT_EQ(field->shownText(), Shortkeel::description(controlAltK));

    window.click();
    ASSERT_TRUE(field->isRecording());
    // While recording, the prompt replaces the stored keys on display, though the shortcut is
    // still stored.
    EXPECT_EQ(field->shownText(), QStringLiteral("Press Shortcut"));
    // Still there to be cleared.
    auto *clearButton = field->findChild<QToolButton *>();
    ASSERT_NE(clearButton, nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return clearButton->isVisible(); }));

    press(Key::escape, Qt::NoModifier, Qt::Key_Escape);
    EXPECT_FALSE(field->isRecording());
    // Escape leaves the stored shortcut as it was and shows its description again.
    EXPECT_EQ(field->shownText(), Shortkeel::description(controlAltK));
    EXPECT_EQ(Shortkeel::getShortcut(name), controlAltK);
}

// At a large text size the field grows with its text: the prompt and the keys stay whole beside the clear
// button rather than being cut with "…".
TEST_F(ShortkeelRecorderTest, AtALargeTextSizeTheFieldGrowsToShowThePromptAndTheKeysWhole) {
    const Shortcut controlAltK =
        Shortkeel::shortcut(Key::k, platform::Modifier::control | platform::Modifier::option);
    Shortkeel::setShortcut(controlAltK, name);
    RecorderWindow window(name);
    QFont large = window.window.font();
    large.setPointSize(20);
    window.window.setFont(large);
    RecorderCocoa *field = window.field();
    auto *clearButton = field->findChild<QToolButton *>();
    ASSERT_NE(clearButton, nullptr);
    // The width left for text is the field's width without the clear button.
    const auto roomForText = [&] { return field->width() - clearButton->width(); };
    const QFontMetrics metrics(field->font());
    // The wait lets the layout grow the field after the font change.
    EXPECT_TRUE(processEventsUntil(
        [&] { return roomForText() > metrics.horizontalAdvance(Shortkeel::description(controlAltK)); }));

    window.click();
    ASSERT_TRUE(field->isRecording());
    // The prompt must fit too; the field's width is printed if it does not.
    EXPECT_GT(roomForText(), metrics.horizontalAdvance(field->shownText())) << field->width();
    // Escape ends recording here, before teardown.
    press(Key::escape, Qt::NoModifier, Qt::Key_Escape);
}

TEST_F(ShortkeelRecorderTest, TheRowSaysSoWhileTheSessionGivesNoGlobalShortcuts) {
    RecorderWindow window(name);
    auto *note = window.recorder->findChild<QLabel *>(QStringLiteral("globalShortcutsNote"));
    ASSERT_NE(note, nullptr);
    // The note stays hidden while the backend reports global shortcuts, and it shows or hides as
    // soon as setGlobal changes.
    EXPECT_FALSE(note->isVisibleTo(&window.window));
    backend->setGlobal(false);
    EXPECT_TRUE(note->isVisibleTo(&window.window));
    // Recorded all the same, for a session that has them.
    window.click();
    press(Key::k, kControlAlt, Qt::Key_K);
    EXPECT_EQ(Shortkeel::getShortcut(name),
              Shortkeel::shortcut(Key::k, platform::Modifier::control | platform::Modifier::option));
    backend->setGlobal(true);
    EXPECT_FALSE(note->isVisibleTo(&window.window));
}

TEST_F(ShortkeelRecorderTest, BareKeysAndShiftTabAreRefusedTabMovesOnAndHeldKeysRecordOnce) {
    std::vector<std::optional<Shortcut>> told;
    RecorderWindow window(name, [&](const std::optional<Shortcut> &shortcut) { told.push_back(shortcut); });
    window.click();
    // Shift alone does not make a shortcut, and neither do bare letters, Space, Return or arrows;
    // all of these are refused while recording goes on.
    press(Key::a, Qt::ShiftModifier, Qt::Key_A);
    press(Key::a, Qt::NoModifier, Qt::Key_A);
    press(Key::space, Qt::NoModifier, Qt::Key_Space);
    press(Key::return_, Qt::NoModifier, Qt::Key_Return);
    press(Key::leftArrow, Qt::NoModifier, Qt::Key_Left);
    press(Key::tab, Qt::ShiftModifier, Qt::Key_Backtab);
    EXPECT_TRUE(window.field()->isRecording());
    EXPECT_TRUE(window.field()->text().isEmpty());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    // Nothing typed into the field: a pasted or composed text is no shortcut either.
    QInputMethodEvent composed;
    composed.setCommitString(QString(300, QLatin1Char('x')));
    QApplication::sendEvent(window.field(), &composed);
    EXPECT_TRUE(window.field()->text().isEmpty());

    // Control+Tab is a shortcut; Tab alone passes focus on.
    press(Key::tab, Qt::ControlModifier, Qt::Key_Tab);
    EXPECT_EQ(Shortkeel::getShortcut(name), Shortkeel::shortcut(Key::tab, platform::Modifier::control));
    window.click();
    // Plain Tab ends recording and moves the focus on to the next field.
    press(Key::tab, Qt::NoModifier, Qt::Key_Tab);
    EXPECT_FALSE(window.field()->isRecording());
    EXPECT_TRUE(window.next->hasFocus());
    EXPECT_FALSE(Shortkeel::isPaused());

    // A held Delete repeats as presses without releases: one clearing, not one per repeat.
    told.clear();
    window.click();
    // The first Delete clears the shortcut and reports it once, and recording carries on.
    press(Key::delete_, Qt::NoModifier, Qt::Key_Backspace, /*release=*/false);
    ASSERT_EQ(told.size(), 1u);
    const Shortcut controlK = Shortkeel::shortcut(Key::k, platform::Modifier::control);
    // A shortcut set from outside is not reported to told; a second press with no release between
    // must then leave it standing.
    Shortkeel::setShortcut(controlK, name);
    press(Key::delete_, Qt::NoModifier, Qt::Key_Backspace, /*release=*/false);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(Shortkeel::getShortcut(name), controlK);
}

TEST_F(ShortkeelRecorderTest, ConflictsAreRefusedWithAnAlertOnTheWindowAndRecordingResumes) {
    QTemporaryDir root;
    // The Documents folder's stored Control+Alt+D gives the first conflict, the Quit item's
    // Control+Alt+Q the second, and the Control+Alt+L chord held elsewhere the third.
    const Folder documents = kestrova::testing::makeStoredFolder(root, QStringLiteral("Documents"), true);
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{documents});
    const Shortcut controlAltD =
        Shortkeel::shortcut(Key::d, platform::Modifier::control | platform::Modifier::option);
    Shortkeel::setShortcut(controlAltD, documents.shortcutName());

    auto menu = std::make_shared<platform::Menu>();
    auto quit = std::make_shared<platform::MenuItem>(QStringLiteral("Quit Kestrova"));
    quit->setKeyEquivalent(QStringLiteral("q"));
    quit->setKeyEquivalentModifierMask(platform::Modifier::control | platform::Modifier::option);
    menu->addItem(quit);
    RecorderCocoa::setMainMenu(menu);
    backend->heldElsewhere.insert(Chord{*Key::l.x11KeyCode(), Chord::controlMask | Chord::altMask});

    RecorderWindow window(name);
    // Each of the three presses meets a different conflict, and after each alert the field is
    // recording again with the keyboard taken back.
    for (const auto &[key, qtKey] :
         {std::pair{Key::d, Qt::Key_D}, {Key::q, Qt::Key_Q}, {Key::l, Qt::Key_L}}) {
        // The alert has the keyboard: the field let go of it before the alert showed.
        alerts->answer([&](platform::Alert &) {
            EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
            return platform::ModalResponse::alertFirstButtonReturn;
        });
        window.click();
        press(key, kControlAlt, qtKey);
        EXPECT_TRUE(window.field()->isRecording());
        EXPECT_TRUE(Shortkeel::isPaused());
        EXPECT_EQ(QWidget::keyboardGrabber(), window.field());
    }
    // The alerts come in press order: folder, menu item, then system.
    ASSERT_EQ(alerts->shownAlerts().size(), 3u);
    EXPECT_EQ(
        alerts->shownAlerts()[0].messageText,
        QStringLiteral("This keyboard shortcut cannot be used as it's already used to “open the menu of "
                       "Documents”."));
    EXPECT_EQ(
        alerts->shownAlerts()[1].messageText,
        QStringLiteral("This keyboard shortcut cannot be used as it's already used by the “Quit Kestrova” "
                       "menu item."));
    EXPECT_EQ(alerts->shownAlerts()[2].messageText,
              QStringLiteral("This keyboard shortcut cannot be used as it's already a system-wide keyboard "
                             "shortcut."));
    EXPECT_EQ(alerts->shownAlerts()[2].alertStyle, platform::Alert::Style::warning);
    // Each alert is shown as a sheet on the recorder's own window.
    for (QWindow *sheetWindow : alerts->sheetWindows())
        EXPECT_EQ(sheetWindow, window.window.windowHandle());
    EXPECT_EQ(Shortkeel::getShortcut(name), std::nullopt);
    EXPECT_EQ(Shortkeel::getShortcut(documents.shortcutName()), controlAltD);

    // Bare F12 is never asked about; the folder may record its own shortcut again.
    backend->heldElsewhere.insert(Chord{*Key::f12.x11KeyCode(), 0});
    // The field is still recording after the last refusal, so this press needs no click; bare F12
    // is held elsewhere yet goes in without an alert.
    press(Key::f12, Qt::NoModifier, Qt::Key_F12);
    EXPECT_EQ(Shortkeel::getShortcut(name), Shortkeel::shortcut(Key::f12, {}));
    EXPECT_EQ(alerts->shownAlerts().size(), 3u);
}

TEST_F(ShortkeelRecorderTest, ListenersArePausedAndTheKeyboardTakenOnlyWhileRecordingHoweverItEnds) {
    {
        RecorderWindow window(name);
        window.click();
        // isTakingKeys also checks that pause and grab agree.
        EXPECT_TRUE(isTakingKeys());
        EXPECT_EQ(QWidget::keyboardGrabber(), window.field());
        // Moving the focus to another field ends recording.
        window.next->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(isTakingKeys());

        window.click();
        // A click far outside the field ends it; one within a few pixels does not.
        const QPoint justOutside = window.field()->mapTo(&window.window, QPoint(-2, 2));
        QTest::mouseClick(&window.window, Qt::LeftButton, {}, justOutside);
        EXPECT_TRUE(window.field()->isRecording());

        // Giving the field another name ends recording, but only once events have run, hence the
        // wait.
        window.field()->setShortcutName(Name(QStringLiteral("other")));
        EXPECT_TRUE(processEventsUntil([&] { return !window.field()->isRecording(); }));
        EXPECT_FALSE(isTakingKeys());

        // Another window to the front ends it; coming back does not record again.
        window.click();
        // When another window becomes active, recording ends; reactivating the first window does
        // not restart it.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_FALSE(window.field()->isRecording());
        EXPECT_FALSE(isTakingKeys());
        window.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
        EXPECT_FALSE(window.field()->isRecording());

        window.click();
        // Closing the window ends recording, and showing it again does not restart it.
        window.window.close();
        EXPECT_FALSE(window.field()->isRecording());
        EXPECT_FALSE(isTakingKeys());
        window.window.show();
        window.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
        EXPECT_FALSE(window.field()->isRecording());
    }
    {
        RecorderWindow window(name);
        window.click();
        EXPECT_TRUE(isTakingKeys());
        // Deleting the recorder while it records must also release the grab and the pause.
        delete window.recorder;
        EXPECT_FALSE(isTakingKeys());
    }
}

TEST_F(ShortkeelRecorderTest, AGrabbedCombinationComesToTheRecorderNotToItsListeners) {
    const Name other(QStringLiteral("other"));
    const Shortcut controlAltG =
        Shortkeel::shortcut(Key::g, platform::Modifier::control | platform::Modifier::option);
    const Chord chord = *Shortkeel::hotKeyChord(controlAltG);
    Shortkeel::setShortcut(controlAltG, name);
    int opened = 0;
    // The handle returned here keeps the listener registered for the rest of the test.
    const auto listening = Shortkeel::onKeyDown(name, [&] { ++opened; });
    // Presses from the backend stand for the desktop delivering the grabbed chord, not for Qt key
    // events.
    backend->press(chord);
    backend->press(chord, /*isPress=*/false);
    ASSERT_EQ(opened, 1);

    // Another name's recorder sees the grabbed chord, and refuses it as held by that name.
    {
        // Recording under another name, the chord arrives from the backend and is refused as the
        // first name's shortcut; the alert is answered, and recording goes on.
        RecorderWindow window(other);
        alerts->answer(platform::ModalResponse::alertFirstButtonReturn);
        window.click();
        backend->press(chord);
        backend->press(chord, /*isPress=*/false);
        EXPECT_EQ(alerts->shownAlerts().size(), 1u);
        EXPECT_EQ(Shortkeel::getShortcut(other), std::nullopt);
        EXPECT_TRUE(window.field()->isRecording());
    }
    // The name's own recorder records it again; its release after recording ended runs nothing either.
    {
        RecorderWindow window(name);
        window.click();
        // Under its own name the chord is no conflict: it is recorded again, and recording ends on
        // the press.
        backend->press(chord);
        EXPECT_FALSE(window.field()->isRecording());
        backend->press(chord, /*isPress=*/false);
        EXPECT_EQ(Shortkeel::getShortcut(name), controlAltG);
        EXPECT_EQ(window.field()->text(), Shortkeel::description(controlAltG));
    }
    // The listener ran for neither recording, nor for the release that came after recording ended.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(isGrabbed(chord));
    backend->press(chord);
    // Once no recorder is running, the chord still grabbed reaches the listener again.
    EXPECT_EQ(opened, 2);
}

TEST_F(ShortkeelRecorderTest, WhereTheDesktopAssignsTheKeysTheFieldShowsWhatItAssigned) {
    RecorderWindow window(name);
    RecorderCocoa *field = window.field();
    window.click();
    press(Key::k, kControlAlt, Qt::Key_K);
    const Shortcut controlAltK =
        Shortkeel::shortcut(Key::k, platform::Modifier::control | platform::Modifier::option);
    // First what was asked for: the preferred trigger.
    EXPECT_EQ(field->text(), Shortkeel::description(controlAltK));
    ASSERT_FALSE(backend->grabbed.empty());
    // The highest id among the grabbed entries is taken as the one for this shortcut.
    const std::uint32_t id = backend->grabbed.rbegin()->first;

    // The desktop bound it to other keys (the user chose them in its dialog): the field shows those.
    backend->assign(id, QStringLiteral("Super+Shift+K"));
    EXPECT_EQ(field->text(), QStringLiteral("Super+Shift+K"));
    // Only the display follows the desktop; the stored shortcut stays as recorded.
    EXPECT_EQ(Shortkeel::getShortcut(name), controlAltK);

    // While recording, the field is left to the recording.
    window.click();
    ASSERT_TRUE(field->isRecording());
    // While recording, the field keeps its prompt, and an assignment arriving meanwhile does not
    // replace it.
    backend->assign(id, QStringLiteral("Super+J"));
    EXPECT_NE(field->text(), QStringLiteral("Super+J"));
}
