/*
 * Exercises alert and open-panel presentation through scripted presenters that record what was
 * shown and answer with queued responses. The tests check how default and cancel keys are given to
 * buttons, that presenting happens on a later event-loop turn than the request, and that notices
 * raised before any presenter exists are queued and shown in order once one is installed.
 */
#include "platform/alerts/Alert.h"
#include "platform/alerts/OpenPanel.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/ScriptedPresenters.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace kestrova::platform;

// The first added button gets Return ("\r") and the second Escape ("\x1b"); setDefaultButton moves
// Return to the given index, and -1 leaves no button with it. responseForButton takes a zero-based
// index, so 1 is the second button's response.
TEST(AlertTest, ReturnGoesToTheFirstButtonOrTheChosenOne) {
    Alert alert;
    alert.addButton(QStringLiteral("Remove"));
    alert.addButton(QStringLiteral("Cancel"));
    alert.addButton(QStringLiteral("Keep"));
    EXPECT_EQ(alert.buttons[0].keyEquivalent, QStringLiteral("\r"));
    EXPECT_EQ(alert.buttons[1].keyEquivalent, QStringLiteral("\x1b"));
    EXPECT_EQ(alert.buttons[2].keyEquivalent, QString());

    alert.setDefaultButton(2);
    EXPECT_EQ(alert.buttons[0].keyEquivalent, QString());
    EXPECT_EQ(alert.buttons[2].keyEquivalent, QStringLiteral("\r"));
    alert.setDefaultButton(-1);
    for (const auto &button : alert.buttons)
        EXPECT_NE(button.keyEquivalent, QStringLiteral("\r"));
    EXPECT_EQ(Alert::responseForButton(1), ModalResponse::alertSecondButtonReturn);
}

TEST(AlertTest, RunAnswersOnALaterTurnWithTheScriptedButton) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    presenters.alerts().answer(ModalResponse::alertSecondButtonReturn);
    auto alert = std::make_shared<Alert>();
    alert->messageText = QStringLiteral("Remove the folder?");
    auto task = AlertPresenter::shared().run(alert);
    // The scripted answer is queued but unused until awaitTask runs the event loop, which shows
    // that run() defers presenting.
    EXPECT_TRUE(presenters.alerts().shownAlerts().empty())
        << "the alert must not run inside the caller's turn";
    EXPECT_EQ(kestrova::testing::awaitTask(std::move(task)), ModalResponse::alertSecondButtonReturn);
    ASSERT_EQ(presenters.alerts().shownAlerts().size(), 1u);
    EXPECT_EQ(presenters.alerts().shownAlerts()[0].messageText, QStringLiteral("Remove the folder?"));

    // Unscripted alerts confirm nothing.
    Alert unexpected;
    unexpected.addButton(QStringLiteral("Delete Everything"));
    // With no scripted answer left, runModal gives abort, so a forgotten script cannot confirm a
    // destructive alert.
    EXPECT_EQ(AlertPresenter::shared().runModal(unexpected), ModalResponse::abort);
}

TEST(AlertTest, OpenPanelsAnswerChosenItemsOrCancel) {
    kestrova::testing::ScopedScriptedPresenters presenters;
    const QUrl chosen = QUrl::fromLocalFile(QStringLiteral("/tmp/chosen/"));
    // Answers are used in the order queued: begin takes the choice and runModal takes the cancel.
    presenters.openPanels().choose({chosen});
    presenters.openPanels().cancel();
    auto panel = std::make_shared<OpenPanel>();
    panel->canChooseDirectories = true;
    EXPECT_EQ(kestrova::testing::awaitTask(OpenPanelPresenter::shared().begin(panel)), ModalResponse::ok);
    EXPECT_EQ(panel->urls, std::vector<QUrl>{chosen});
    EXPECT_EQ(OpenPanelPresenter::shared().runModal(*panel, nullptr), ModalResponse::cancel);
    // A cancelled panel clears the urls left from the earlier choice.
    EXPECT_TRUE(panel->urls.empty());
    EXPECT_EQ(presenters.openPanels().shownPanels().size(), 2u);
}

// A notice raised before any presenter exists (on the thread that reads the settings at start-up) waits for
// one, and is shown on a later turn once it is installed; one raised while another shows comes after it.
TEST(AlertTest, NoticesWaitForAPresenterAndComeOneAfterAnother) {
    const auto notice = [](const char *text) {
        auto alert = std::make_shared<Alert>();
        alert->messageText = QString::fromLatin1(text);
        return alert;
    };
    // Raised on another thread and before any presenter is installed, so the notice has to wait in
    // a queue.
    std::thread([&] { AlertPresenter::showNotice(notice("first")); }).join();
    AlertPresenter::showNotice(notice("second"));
    QCoreApplication::processEvents();

    auto presenter = std::make_shared<kestrova::testing::ScriptedAlertPresenter>();
    // The first notice's window runs a nested event loop, as a modal box does, and a notice comes meanwhile.
    presenter->answer([&](Alert &) {
        AlertPresenter::showNotice(notice("third"));
        QCoreApplication::processEvents();
        return ModalResponse::alertFirstButtonReturn;
    });
    AlertPresenter::setShared(presenter);
    // Installing the presenter shows nothing at once; the queued notices come on later turns.
    EXPECT_TRUE(presenter->shownAlerts().empty()) << "never inside the installing turn";
    EXPECT_TRUE(kestrova::testing::processEventsUntil([&] { return presenter->shownAlerts().size() == 3; }));
    QStringList shown;
    for (const Alert &alert : presenter->shownAlerts())
        shown << alert.messageText;
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    // Clears the shared presenter so later tests do not reach this one.
    AlertPresenter::setShared(nullptr);
}
