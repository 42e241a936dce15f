/*
 * Drives the debug, support and welcome screens and the debug log, settings and logging pages from
 * outside, the way a person would. Each test builds only what it needs and swaps in scripted alert
 * answers, a recording workspace or an in-memory pasteboard through scoped helpers, so their
 * answers and records can be checked afterwards. The fixture speeds up window animations and
 * closes every top-level window when a test ends, so one test's windows and popovers are gone
 * before the next begins. Buttons are found by their visible title, so the tests follow what a
 * person reads rather than object names.
 */
#include "foundation/app/KvApp.h"
#include "foundation/app/Log.h"
#include "foundation/values/EmailAddress.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeStatusBar.h"
#include "platform/testing/InMemoryPasteboard.h"
#include "platform/testing/RecordingWorkspace.h"
#include "platform/testing/ScriptedPresenters.h"
#include "screens/debug/DebugLogScreen.h"
#include "screens/debug/DebugLoggingSettings.h"
#include "screens/debug/DebugScreen.h"
#include "screens/debug/DebugUserDefaultsScreen.h"
#include "screens/debug/DebugWindowController.h"
#include "screens/support/UserDebugWindowController.h"
#include "screens/welcome/WelcomePopover.h"
#include "screens/welcome/WelcomeScreen.h"
#include "screens/welcome/WelcomeWindowController.h"
#include "ui-kit/windows/WindowHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QCheckBox>
#include <QLoggingCategory>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kestrova;
using platform::PropertyListValue;

namespace {

// Collapses "&&" to "&" because Qt shows a doubled ampersand as one literal ampersand; callers
// pass titles as they appear on screen. Buttons hidden under root are skipped, and nullptr means
// no visible match.
QPushButton *buttonTitled(QWidget *root, const QString &title) {
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == title &&
            button->isVisibleTo(root))
            return button;
    return nullptr;
}

// Only a visible WelcomePopover counts, so a closed one still waiting for deletion is not
// returned.
WelcomePopover *shownPopover() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *popover = qobject_cast<WelcomePopover *>(widget); popover && popover->isVisible())
            return popover;
    return nullptr;
}

// Animations and the greeting's timers run a hundred times faster; nothing else changes.
class ScreensTest : public ::testing::Test {
protected:
    // 0.01 makes each animation a hundredth of its normal length; TearDown puts back 1 so no later
    // code runs fast.
    void SetUp() override { setWindowAnimationTimeScale(0.01); }
    void TearDown() override {
        setWindowAnimationTimeScale(1);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        // close() may only schedule deletion; flushing the deferred deletes here destroys the
        // windows before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(ScreensTest, SupportWindowIsOneFloatingColumnOfButtonsAndAsksBeforeDeleting) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    // Showing twice must reuse the one shared controller and its window, which the check below
    // confirms.
    SingletonWindowController::show<UserDebugWindowController>();
    QWidget *window = SingletonWindowController::shared<UserDebugWindowController>().window();
    SingletonWindowController::show<UserDebugWindowController>();
    EXPECT_EQ(SingletonWindowController::shared<UserDebugWindowController>().window(), window);
    // The window can become visible on a later event loop turn, so the test waits before reading
    // its title and size.
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Kestrova ") + KvApp::version() + QStringLiteral(" — Debug"));
    // Wide enough for the title in bold, which a window manager writes it in, with room beside it.
    QFont bold = window->font();
    bold.setBold(true);
    // Adds 64 pixels to the title's bold width, the room the test asks for beside the title.
    EXPECT_GT(window->width(), QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 64);
    // No close button in the frame; closing is left to Ctrl+W, checked at the end.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QStringList titles;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        titles << QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    // The exact order of the buttons in the column is part of what is tested, not just which ones
    // exist.
    EXPECT_EQ(titles, (QStringList{"Delete Data & Settings", "Copy Debug Info", "Email Debug Info",
                                   "Send Crash Log", "Feedback & Support"}));

    // The keyboard starts on the first button, and shows there before any Tab.
    QPushButton *first = buttonTitled(window, QStringLiteral("Delete Data & Settings"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return first->hasFocus(); }));
    // Keeps a picture of the focused button so the same button can be compared once focus has
    // moved to another.
    const QImage focused = first->grab().toImage();
    buttonTitled(window, QStringLiteral("Copy Debug Info"))->setFocus();
    EXPECT_NE(first->grab().toImage(), focused) << "nothing shows the first button has the keyboard";

    // Cancelled: nothing changes.
    auto defaults = platform::UserDefaults::standard();
    // Any stored value would do; it is read back after the cancelled delete to show that nothing
    // was wiped.
    defaults->setObject(PropertyListValue(QStringLiteral("kept")), QStringLiteral("probe"));
    // Queues the answer before the click, since the alert is shown during the click; the second
    // button here cancels.
    presenters.alerts().answer(platform::ModalResponse::alertSecondButtonReturn);
    QTest::mouseClick(buttonTitled(window, QStringLiteral("Delete Data & Settings")), Qt::LeftButton);
    ASSERT_EQ(presenters.alerts().shownAlerts().size(), 1U);
    const platform::Alert &question = presenters.alerts().shownAlerts().front();
    EXPECT_EQ(question.messageText, QStringLiteral("Delete all data and settings for Kestrova?"));
    // The first button, the one that deletes, is marked destructive.
    EXPECT_TRUE(question.buttons.at(0).hasDestructiveAction);
    EXPECT_EQ(defaults->string(QStringLiteral("probe")), QStringLiteral("kept"));

    // The crash-report help dismissed with Escape shows nothing and says nothing more.
    kestrova::testing::ScopedRecordingWorkspace workspace;
    // abort stands for dismissing the help with Escape: one more alert is shown and no folder is
    // opened.
    presenters.alerts().answer(platform::ModalResponse::abort);
    QTest::mouseClick(buttonTitled(window, QStringLiteral("Send Crash Log")), Qt::LeftButton);
    EXPECT_EQ(presenters.alerts().shownAlerts().size(), 2U);
    EXPECT_TRUE(workspace.workspace().requests.empty());

    // Its button names our own folder and then shows it (or says that there is none yet).
    presenters.alerts().answer(platform::ModalResponse::alertFirstButtonReturn);
    // Two answers are queued: one for the help alert, and one for a possible "none yet" alert if
    // the folder cannot be shown.
    presenters.alerts().answer(platform::ModalResponse::alertFirstButtonReturn);
    QTest::mouseClick(buttonTitled(window, QStringLiteral("Send Crash Log")), Qt::LeftButton);
    ASSERT_GE(presenters.alerts().shownAlerts().size(), 3U);
    const platform::Alert &help = presenters.alerts().shownAlerts()[2];
    EXPECT_EQ(help.messageText, QStringLiteral("How to send crash log"));
    EXPECT_TRUE(help.informativeText.contains(QStringLiteral("kestrova/reports")));
    EXPECT_TRUE(help.informativeText.contains(EmailAddress::support().rawValue()));
    // Either the folder is opened (one workspace request, three alerts) or a fourth alert says
    // there is none yet; both add up to 4.
    EXPECT_EQ(workspace.workspace().requests.size() + presenters.alerts().shownAlerts().size(), 4U);
    EXPECT_TRUE(window->isVisible());

    // No window button, but never in the way for good: Escape leaves it, Ctrl+W closes it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    // Escape leaves the window open, since it has no cancel action.
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // Ctrl+W closes the window, and the controller's shared instance goes with it.
    EXPECT_FALSE(SingletonWindowController::hasShared<UserDebugWindowController>());
}

TEST_F(ScreensTest, WelcomePagesAnswerReturnOnlyOnTheLastPage) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    auto item = std::make_shared<kestrova::testing::FakeStatusItem>();
    // The item sits at x 600 to 624, y 0 to 24, so its centre is (612, 12); the popover is checked
    // against these numbers below.
    item->trayGeometry = QRect(600, 0, 24, 24);
    QWidget window;
    bool finished = false;
    auto *screen = new WelcomeScreen(
        100, [&window] { return &window; },
        [item] { return std::vector<std::shared_ptr<platform::StatusItem>>{item}; }, &window);
    QObject::connect(screen, &WelcomeScreen::didFinish, [&] { finished = true; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Return on the first page does nothing; only the Continue button moves on.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(screen->isLastPage());
    QTest::mouseClick(buttonTitled(screen, QStringLiteral("Continue")), Qt::LeftButton);
    EXPECT_TRUE(screen->isLastPage());
    ASSERT_NE(buttonTitled(screen, QStringLiteral("Get Started")), nullptr);

    // Return on the last page: the window flies into the icon and closes, the greeting shows below the icon.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(kestrova::testing::processEventsUntil([] { return shownPopover() != nullptr; }));
    EXPECT_FALSE(window.isVisible());
    WelcomePopover *popover = shownPopover();
    EXPECT_EQ(popover->findChild<QLabel *>()->text(), QStringLiteral("Hello, I'm Kestrova"));
    // The popover's top is at least 24, the item's bottom edge, so it sits below the icon.
    EXPECT_GE(popover->y(), 24);
    // Its centre lies within one popover width of 612, the item's horizontal centre.
    EXPECT_LT(std::abs(popover->geometry().center().x() - 612), popover->width());
    // didFinish arrives only after the greeting has gone, which the next check confirms.
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return finished; }));
    EXPECT_EQ(shownPopover(), nullptr);
    EXPECT_TRUE(presenters.alerts().shownAlerts().empty());
}

TEST_F(ScreensTest, GetStartedChecksTheIconAndNeverLeavesTheWindowBehind) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    // One answer is queued, and the checks below expect exactly one alert over both runs.
    presenters.alerts().answer(platform::ModalResponse::alertFirstButtonReturn);
    // A desktop without a tray: no place to greet from, and the alert says why the icon is missing.
    auto hidden = std::make_shared<kestrova::testing::FakeStatusItem>();
    hidden->trayAvailable = false;
    std::vector<std::shared_ptr<platform::StatusItem>> items{hidden};
    // Runs once with a list holding the trayless item and once with an empty list; both must
    // finish and hide the window.
    for (const bool withItem : {true, false}) {
        if (!withItem)
            items.clear();
        QWidget window;
        auto *screen = new WelcomeScreen(
            100, [&window] { return &window; }, [&items] { return items; }, &window);
        window.show();
        bool finished = false;
        QObject::connect(screen, &WelcomeScreen::didFinish, [&] { finished = true; });
        // getStarted() returns a task; awaitTask runs it to the end, so finished can be checked at
        // once.
        kestrova::testing::awaitTask(screen->getStarted());
        EXPECT_TRUE(finished);
        EXPECT_FALSE(window.isVisible()) << "with an item: " << withItem;
    }
    ASSERT_EQ(presenters.alerts().shownAlerts().size(), 1U);
    EXPECT_EQ(presenters.alerts().shownAlerts().front().messageText,
              QStringLiteral("Tray Icon Did Not Appear"));

    // Switched off by the user is not hidden by the desktop.
    hidden->setVisible(false);
    items = {hidden};
    QWidget window;
    auto *screen = new WelcomeScreen(
        100, [&window] { return &window; }, [&items] { return items; }, &window);
    kestrova::testing::awaitTask(screen->getStarted());
    // No new alert: a switched-off icon is not reported as failing to appear.
    EXPECT_EQ(presenters.alerts().shownAlerts().size(), 1U);

    // The screen is 1000×600 and the area a window may use starts at y 30, so there is a 30-pixel
    // top panel; the anchor is the 24-pixel-wide piece at its right end, x 976 to 1000.
    EXPECT_EQ(WelcomeScreen::panelEndAnchor(QRect(0, 0, 1000, 600), QRect(0, 30, 1000, 570)),
              QRect(976, 0, 24, 30));
    // With the usable area ending at y 560, the panel is at the bottom, 40 pixels high, and the
    // anchor sits at y 560.
    EXPECT_EQ(WelcomeScreen::panelEndAnchor(QRect(0, 0, 1000, 600), QRect(0, 0, 1000, 560)),
              QRect(976, 560, 24, 40));
    // When the usable area is the whole screen there is no panel, and so no anchor.
    EXPECT_EQ(WelcomeScreen::panelEndAnchor(QRect(0, 0, 1000, 600), QRect(0, 0, 1000, 600)), std::nullopt);
}

TEST_F(ScreensTest, TheLogPageRefreshesOnlyWhileShownAndCopesWithALongLog) {
    // The store is given room for all 100000 entries appended below, so none are dropped before
    // the page reads them.
    InAppLogStore store(100000);
    for (int index = 0; index < 100000; ++index)
        store.append(QStringLiteral("  message %1\n\t[f in File:1]\n\t2026-01-01T00:00:00Z\n").arg(index));
    kestrova::testing::ScopedInMemoryPasteboard clipboard;
    DebugLogScreen screen(store);
    // Refreshing starts only when the page is shown, not when it is built.
    EXPECT_FALSE(screen.isRefreshing());
    screen.show();
    EXPECT_TRUE(screen.isRefreshing());
    ASSERT_EQ(screen.model().rowCount(), 100000);
    EXPECT_EQ(screen.model().data(screen.model().index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("message 0\n\t[f in File:1]\n\t2026-01-01T00:00:00Z"));

    store.removeAll();
    store.append(QStringLiteral("a\n"));
    store.append(QStringLiteral("b\n"));
    // The page picks up the changed store on a later turn of the event loop, not at once.
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return screen.model().rowCount() == 2; }));
    // Each entry keeps its own trailing newline and entries are joined by a newline, so "a\n" and
    // "b\n" give "a\n\nb\n".
    EXPECT_EQ(screen.copiedText(), QStringLiteral("a\n\nb\n"));
    screen.hide();
    EXPECT_FALSE(screen.isRefreshing());
    // Nothing runs while hidden: a new entry is not taken until the page shows again.
    store.append(QStringLiteral("c\n"));
    // One turn of the event loop is enough for a running refresh to fire; it must not fire while
    // hidden.
    QTest::qWait(0);
    EXPECT_EQ(screen.model().rowCount(), 2);
    screen.show();
    // Showing the page reads the store straight away, so the third entry is present without
    // waiting.
    EXPECT_EQ(screen.model().rowCount(), 3);
}

// A key no part of the application registers a default for: a registered default would answer after the
// delete.
TEST_F(ScreensTest, TheSettingsPageListsTheDumpAndDeletesTheChosenKey) {
    auto defaults = platform::UserDefaults::standard();
    // Starts from an empty store so the listed keys are exactly the ones set here.
    defaults->removeAll();
    defaults->setObject(PropertyListValue(QStringLiteral("x").repeated(100000)), QStringLiteral("huge"));
    defaults->setObject(PropertyListValue(true), QStringLiteral("showsStripes"));
    defaults->setObject(PropertyListValue(2), QStringLiteral("Kv_launchCount"));
    // Stored but expected to be left out of the list; it is checked at the end that the delete did
    // not touch it.
    defaults->setObject(PropertyListValue(1), QStringLiteral("NSWindow Frame"));
    DebugUserDefaultsScreen screen(defaults);
    screen.show();
    QTreeWidgetItem *section = screen.list()->topLevelItem(0);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->text(0), QStringLiteral("Standard"));
    QStringList keys;
    for (int row = 0; row < section->childCount(); ++row)
        keys << section->child(row)->text(0);
    // Keys are listed in code-point order, so the upper-case "Kv_launchCount" comes before the
    // lower-case keys.
    EXPECT_EQ(keys, (QStringList{"Kv_launchCount", "huge", "showsStripes"}));
    // The 100000-character value is shortened for display to under 3000 characters.
    EXPECT_LT(section->child(1)->text(1).size(), 3000);
    EXPECT_EQ(section->child(2)->text(1), QStringLiteral("true"));

    section->child(2)->setSelected(true);
    QTest::keyClick(screen.list(), Qt::Key_Delete);
    // Delete removes the selected key from defaults at once; the list follows on a later turn.
    EXPECT_FALSE(defaults->object(QStringLiteral("showsStripes")).has_value());
    ASSERT_TRUE(kestrova::testing::processEventsUntil(
        [&] { return screen.list()->topLevelItem(0)->childCount() == 2; }));
    EXPECT_TRUE(defaults->object(QStringLiteral("NSWindow Frame")).has_value());
}

TEST_F(ScreensTest, TheDebugWindowShowsItsPagesFromTheSidebar) {
    SingletonWindowController::show<DebugWindowController>();
    auto &controller = SingletonWindowController::shared<DebugWindowController>();
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return controller.window()->isVisible(); }));
    // The window asks for at least 800 pixels of width.
    EXPECT_GE(controller.window()->minimumSizeHint().width(), 800);
    DebugScreen *screen = controller.screen();
    ASSERT_EQ(screen->sidebar()->count(), 4);
    EXPECT_EQ(screen->pages()->currentWidget()->objectName(), QStringLiteral("dashboard"));
    auto *logs = screen->findChild<DebugLogScreen *>();
    EXPECT_FALSE(logs->isRefreshing());
    // Selecting row 2 starts the log page refreshing, and moving to row 1 stops it again.
    screen->sidebar()->setCurrentRow(2);
    EXPECT_TRUE(logs->isRefreshing());
    screen->sidebar()->setCurrentRow(1);
    EXPECT_FALSE(logs->isRefreshing());
    // For an 800×400 window on a 1000×1000 area the test pins the position to (100, 180): centred
    // across, and placed above the middle down the screen.
    EXPECT_EQ(DebugWindowController::placement(QSize(800, 400), QSize(1000, 1000)), QPoint(100, 180));
}

TEST_F(ScreensTest, LoggingSwitchesAreStoredRelaunchAndApplyAtTheNextStart) {
    auto defaults = platform::UserDefaults::standard();
    // Starts with no stored categories, so the hotkeys toggle begins unchecked.
    defaults->removeObject(QString::fromLatin1(DebugLoggingSettings::kKey));
    QStringList relaunches;
    const KvApp::RelaunchOperations saved = KvApp::relaunchOperations();
    // Replaces the real relaunch with recorders: startProcess reports success, so only terminate
    // should be called and exitNow never.
    KvApp::setRelaunchOperations({.startProcess = [&](const QString &, const QStringList &) { return true; },
                                  .openApplication = [](const QUrl &) { return false; },
                                  .terminate = [&] { relaunches << QStringLiteral("terminate"); },
                                  .exitNow = [&](int) { relaunches << QStringLiteral("exit"); }});
    DebugLoggingSettings page;
    page.show();
    QCheckBox *hotKeys = nullptr;
    for (QCheckBox *toggle : page.findChildren<QCheckBox *>())
        if (toggle->text() == QStringLiteral("Log kestrova.hotkeys"))
            hotKeys = toggle;
    ASSERT_NE(hotKeys, nullptr);
    EXPECT_FALSE(hotKeys->isChecked());
    // Clicks 4 pixels from the left edge, on the box itself rather than on the label's far end.
    QTest::mouseClick(hotKeys, Qt::LeftButton, {}, QPoint(4, hotKeys->height() / 2));
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return !relaunches.isEmpty(); }));
    // The real operations are put back before the checks, so a failing check below cannot leave
    // the recorders in place.
    KvApp::setRelaunchOperations(saved);
    EXPECT_EQ(relaunches, QStringList{QStringLiteral("terminate")});
    EXPECT_EQ(DebugLoggingSettings::storedCategories(*defaults),
              QStringList{QStringLiteral("kestrova.hotkeys")});

    // The stored switch is not applied while the application runs; only applyStoredRules, as at
    // the next start, turns it on.
    EXPECT_FALSE(QLoggingCategory("kestrova.hotkeys", QtInfoMsg).isDebugEnabled());
    DebugLoggingSettings::applyStoredRules(*defaults);
    EXPECT_TRUE(QLoggingCategory("kestrova.hotkeys", QtInfoMsg).isDebugEnabled());
    EXPECT_FALSE(QLoggingCategory("kestrova.menubar", QtInfoMsg).isDebugEnabled());
    // Clears the rules applied above so later tests start with default logging.
    QLoggingCategory::setFilterRules(QString());
    // Only the application's own categories: a stored name cannot smuggle in other rules.
    EXPECT_EQ(
        DebugLoggingSettings::filterRules({QStringLiteral("qt.*"), QStringLiteral("kestrova.app\n*=true"),
                                           QStringLiteral("kestrova.store")}),
        QStringLiteral("kestrova.store.debug=true"));
    defaults->setObject(PropertyListValue(QStringLiteral("kestrova.store")),
                        QString::fromLatin1(DebugLoggingSettings::kKey));
    // A single string stored under the key, rather than a list, reads back as no categories.
    EXPECT_TRUE(DebugLoggingSettings::storedCategories(*defaults).isEmpty());
    defaults->removeObject(QString::fromLatin1(DebugLoggingSettings::kKey));
}
