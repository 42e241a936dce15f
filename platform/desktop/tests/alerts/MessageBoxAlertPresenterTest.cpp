#include "platform/desktop/alerts/MessageBoxAlertPresenter.h"
#include "platform/testing/EventLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova::platform;
using kestrova::platform::desktop::MessageBoxAlertPresenter;

namespace {

// The box's buttons sorted by where they are drawn, left to right.
std::vector<QPushButton *> buttonsInVisualOrder(QMessageBox &box) {
    std::vector<QPushButton *> buttons;
    for (QAbstractButton *button : box.buttons())
        buttons.push_back(qobject_cast<QPushButton *>(button));
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *lhs, QPushButton *rhs) {
        return lhs->mapToGlobal(QPoint()).x() < rhs->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// Runs `act` on the modal box once it shows.
void whenModalBoxShows(std::function<void(QMessageBox &)> act) {
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        ASSERT_TRUE(kestrova::testing::processEventsUntil(
            [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }));
        act(*qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    });
}

Alert deleteQuestion() {
    Alert alert;
    alert.messageText = QStringLiteral("Delete everything?");
    alert.buttons = {{QStringLiteral("Delete"), {}, true},
                     {QStringLiteral("Cancel"), QStringLiteral("\x1b"), false},
                     {QStringLiteral("Later"), QStringLiteral("\r"), false}};
    return alert;
}

} // namespace

TEST(MessageBoxAlertPresenterTest, TheFirstButtonSitsRightmostAndTheOthersFollowLeftwards) {
    const Alert alert = deleteQuestion();
    const auto box = MessageBoxAlertPresenter::makeMessageBox(alert);
    box->show();
    const auto buttons = buttonsInVisualOrder(*box);
    ASSERT_EQ(buttons.size(), 3U);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Later"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral("Delete"));
    EXPECT_EQ(box->defaultButton(), buttons[0]);
    EXPECT_EQ(box->escapeButton(), buttons[1]);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);

    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(MessageBoxAlertPresenter::responseOf(*box), 1002);
}

TEST(MessageBoxAlertPresenterTest, ButtonsAddedTheUsualWayMakeTheRightmostOneTheDefault) {
    Alert alert;
    alert.messageText = QStringLiteral("Tray Icon Did Not Appear");
    alert.addButton(QStringLiteral("OK"));
    alert.addButton(QStringLiteral("Open Settings"));
    alert.addButton(QStringLiteral("Cancel"));
    const auto box = MessageBoxAlertPresenter::makeMessageBox(alert);
    box->show();
    const auto buttons = buttonsInVisualOrder(*box);
    ASSERT_EQ(buttons.size(), 3U);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Open Settings"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral("OK"));
    EXPECT_EQ(box->defaultButton(), buttons[2]);
    EXPECT_TRUE(buttons[2]->isDefault());
    EXPECT_EQ(box->escapeButton(), buttons[0]);

    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(MessageBoxAlertPresenter::responseOf(*box), 1000);
}

TEST(MessageBoxAlertPresenterTest, DestructiveButtonNeverAnswersReturn) {
    Alert alert;
    alert.messageText = QStringLiteral("Delete?");
    alert.buttons = {{QStringLiteral("Delete"), QStringLiteral("\r"), true},
                     {QStringLiteral("Cancel"), QStringLiteral("\x1b"), false}};
    const auto box = MessageBoxAlertPresenter::makeMessageBox(alert);
    box->show();
    EXPECT_EQ(box->defaultButton(), nullptr);
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(box->clickedButton(), nullptr);
    EXPECT_TRUE(box->isVisible());
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_EQ(MessageBoxAlertPresenter::responseOf(*box), 1001);
}

TEST(MessageBoxAlertPresenterTest, AlertWithoutButtonsGetsOneConfirmingButton) {
    Alert alert;
    alert.messageText = QStringLiteral("Click “Files and Folders” in the list.");
    alert.informativeText = QStringLiteral("More");
    alert.alertStyle = Alert::Style::critical;
    const auto box = MessageBoxAlertPresenter::makeMessageBox(alert);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
    EXPECT_EQ(box->text(), alert.messageText);
    EXPECT_EQ(box->informativeText(), QStringLiteral("More"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
}

TEST(MessageBoxAlertPresenterTest, MessagesThatLookLikeMarkupAreShownAsWritten) {
    Alert alert;
    // A folder named so would have Qt load a picture 60000 points square, or read /dev/zero for ever.
    alert.messageText = QStringLiteral("“<img width=60000 height=60000 src=x>big” could not be opened.");
    alert.informativeText = QStringLiteral("<img src=\"/dev/zero\"> <b>is</b> not bold");
    alert.addButton(QStringLiteral("OK"));
    MessageBoxAlertPresenter presenter;
    whenModalBoxShows([&](QMessageBox &box) {
        QStringList shown;
        for (const QLabel *label : box.findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->text());
            shown << label->text();
        }
        EXPECT_TRUE(shown.contains(alert.messageText)) << qPrintable(shown.join(QLatin1Char('|')));
        EXPECT_TRUE(shown.contains(alert.informativeText)) << qPrintable(shown.join(QLatin1Char('|')));
        EXPECT_LT(box.width(), 2000);
        box.buttons().first()->click();
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));
}

TEST(MessageBoxAlertPresenterTest, AWordWiderThanTheMessagesLineIsShortenedInTheMiddleAndEveryWordFitsIt) {
    // A folder's name of wide letters with nowhere to break a line; and one that breaks at its hyphens.
    const QString wide = QString(60, QLatin1Char('W'));
    const QString hyphenated = QStringLiteral("Holiday-photos-").repeated(12);
    // A long name shortened in its middle before it reaches the alert, each half wider than the line: a line
    // may break after its "…", but it is shortened once more as one word, with one "…".
    const QString shortened =
        QString(30, QLatin1Char('W')) + QStringLiteral("…") + QString(30, QLatin1Char('W'));
    for (const QString &name : {wide, hyphenated, shortened}) {
        Alert alert;
        alert.messageText = QStringLiteral("Remove “") + name + QStringLiteral("” from Kestrova?");
        // Where things are kept is said whole, however long.
        alert.informativeText = QStringLiteral("It is kept as /tmp/") + wide + QStringLiteral(".plist.");
        alert.addButton(QStringLiteral("Remove"));
        MessageBoxAlertPresenter presenter;
        whenModalBoxShows([&](QMessageBox &box) {
            const QLabel *message = nullptr;
            for (const QLabel *label : box.findChildren<QLabel *>()) {
                if (label->text() == box.text())
                    message = label;
            }
            ASSERT_TRUE(message);
            const QFontMetrics metrics(message->font());
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, box.text());
            for (qsizetype start = 0, at = breaks.toNextBoundary(); at != -1;
                 start = at, at = breaks.toNextBoundary()) {
                const QString run = box.text().mid(start, at - start).trimmed();
                EXPECT_LE(metrics.horizontalAdvance(run), message->contentsRect().width()) << qPrintable(run);
            }
            // Shortened only where the line could not be broken; the words around the name stay whole.
            EXPECT_EQ(box.text().contains(QStringLiteral("W…W")), name != hyphenated)
                << qPrintable(box.text());
            EXPECT_LE(box.text().count(QStringLiteral("…")), 1) << qPrintable(box.text());
            EXPECT_EQ(box.text() == alert.messageText, name == hyphenated) << qPrintable(box.text());
            EXPECT_TRUE(box.text().startsWith(QStringLiteral("Remove “"))) << qPrintable(box.text());
            EXPECT_TRUE(box.text().endsWith(QStringLiteral("” from Kestrova?"))) << qPrintable(box.text());
            EXPECT_EQ(box.informativeText(), alert.informativeText);
            box.buttons().first()->click();
        });
        EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));
    }
}

TEST(MessageBoxAlertPresenterTest, AnAlertRaisedFromAWindowOpensInFrontOfIt) {
    // A window kept above others, as the support window is: its alert must not open behind it.
    QWidget window;
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Alert alert;
    alert.messageText = QStringLiteral("No Crash Reports");
    alert.addButton(QStringLiteral("OK"));
    MessageBoxAlertPresenter presenter;
    whenModalBoxShows([&](QMessageBox &box) {
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box.buttons().first()->click();
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));

    // The alert its button leads to comes before the window has the focus back (the window manager gives it
    // back a moment later): it belongs to the same window, in front of it.
    QApplication::setActiveWindow(nullptr);
    whenModalBoxShows([&](QMessageBox &box) {
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));

    // Once a turn has passed, an alert raised with no window active (from a menu) belongs to none.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(nullptr);
    whenModalBoxShows([&](QMessageBox &box) {
        EXPECT_TRUE(!box.windowHandle() || !box.windowHandle()->transientParent());
        box.buttons().first()->click();
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));
}

// A start-up alert belongs to no window; the welcome window, kept above others, shows while it is up. A
// window manager stacks such a window over every ordinary one, so the alert is kept above others too,
// without being closed and shown again (which would end it), and it stays up until answered.
TEST(MessageBoxAlertPresenterTest, AnAlertFromNoWindowStaysInFrontOfAWindowOfOursKeptAboveOthers) {
    Alert alert;
    alert.messageText = QStringLiteral("The settings file is damaged");
    alert.addButton(QStringLiteral("OK"));
    MessageBoxAlertPresenter presenter;
    QWidget welcome;
    welcome.setWindowFlag(Qt::WindowStaysOnTopHint);
    whenModalBoxShows([&](QMessageBox &box) {
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_FALSE(box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        welcome.show();
        ASSERT_TRUE(kestrova::testing::processEventsUntil(
            [&] { return box.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }));
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &box);
        box.buttons().first()->click();
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));

    // Raised while that window shows, though it is not the active one, the alert opens kept above others.
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    whenModalBoxShows([&](QMessageBox &box) {
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box.buttons().first()->click();
    });
    EXPECT_EQ(presenter.runModal(alert), Alert::responseForButton(0));
}

TEST(MessageBoxAlertPresenterTest, EscapeClosesAnAlertWithoutActingUnlessItsOneButtonOnlyAcknowledges) {
    MessageBoxAlertPresenter presenter;
    const auto escapeFrom = [&](const QString &button) {
        Alert alert;
        alert.messageText = QStringLiteral("No Crash Reports");
        alert.addButton(button);
        whenModalBoxShows([](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); });
        return presenter.runModal(alert);
    };
    // "Reveal “reports” Folder" is an action: Escape must not take it.
    EXPECT_EQ(escapeFrom(QStringLiteral("Reveal “reports” Folder")), ModalResponse::abort);
    EXPECT_EQ(escapeFrom(QStringLiteral("OK")), Alert::responseForButton(0));
}

TEST(MessageBoxAlertPresenterTest, RunModalAnswersTheClickedButtonAndTheSuppressionBox) {
    Alert alert = deleteQuestion();
    alert.showsSuppressionButton = true;
    alert.accessory = Alert::Accessory{QStringLiteral("line one\nline two"), 300.0, 0};

    QString detailShown;
    whenModalBoxShows([&](QMessageBox &box) {
        if (auto *detail = box.findChild<QPlainTextEdit *>(QStringLiteral("detailText")))
            detailShown = detail->toPlainText();
        ASSERT_NE(box.checkBox(), nullptr);
        box.checkBox()->setChecked(true);
        buttonsInVisualOrder(box)[1]->click();
    });
    EXPECT_EQ(MessageBoxAlertPresenter().runModal(alert), 1001);
    EXPECT_TRUE(alert.suppressionButtonChecked);
    EXPECT_EQ(detailShown, QStringLiteral("line one\nline two"));
}

TEST(MessageBoxAlertPresenterTest, SheetIsModalForItsWindowAndReportsItsEnd) {
    QWindow window;
    window.resize(400, 300);
    window.show();

    Alert alert = deleteQuestion();
    std::optional<int> response;
    MessageBoxAlertPresenter().beginSheet(alert, &window, [&](int answer) { response = answer; });

    QMessageBox *box = nullptr;
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        return box != nullptr;
    }));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), &window);
    EXPECT_FALSE(response.has_value());

    // The rightmost button is the alert's first.
    buttonsInVisualOrder(*box).back()->click();
    ASSERT_TRUE(kestrova::testing::processEventsUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, 1000);
}
