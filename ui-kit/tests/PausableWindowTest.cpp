// Windows that hold off the user while work goes on, as a person meets them: clicks, keys and pointer
// movement sent to a paused window, the spinner sheet cancelled with Escape, and a fixed toolbar.
#include "ui-kit/windows/ProgressSpinnerSheet.h"
#include "ui-kit/windows/StaticToolbar.h"
#include "ui-kit/windows/UserInteractionPausableWindow.h"

#include "platform/testing/EventLoop.h"
#include "ui-kit/views/CocoaLabel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::processEventsUntil;

namespace {

// Counts the events of some types that reach a widget.
class EventCounter : public QObject {
public:
    // Parenting the counter to the widget ties its lifetime to the widget, so the counters the
    // tests create with new are freed along with the window's contents.
    EventCounter(QWidget *widget, QSet<QEvent::Type> types)
        : QObject(widget)
        , m_types(std::move(types)) {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (m_types.contains(event->type()))
            ++count;
        // Returning false lets every event go on to the widget, so counting never changes what the
        // test observes.
        return false;
    }

private:
    QSet<QEvent::Type> m_types;
};

// Builds a window with a button, a text field and an area stacked vertically, and shows and
// activates it before each test.
class PausableWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        m_button = new QPushButton(QStringLiteral("Export"));
        // m_clicks counts clicked signals, which shows whether a click got past the window.
        QObject::connect(m_button, &QPushButton::clicked, [this] { ++m_clicks; });
        m_field = new QLineEdit;
        m_area = new QWidget;
        m_area->setMinimumSize(100, 60);
        // Mouse tracking makes the area receive MouseMove with no button held, which the first
        // test counts.
        m_area->setMouseTracking(true);
        layout->addWidget(m_button);
        layout->addWidget(m_field);
        layout->addWidget(m_area);
        m_window.setCentralWidget(content);
        m_window.move(100, 100);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Active, so that the window's own shortcuts would act.
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        // With the field focused, keys sent to the window handle type into it, so the field's text
        // shows whether a key got through.
        m_field->setFocus();
    }

    // QTest events below go to the window handle, so widget positions are turned into window
    // coordinates; the widget's centre is the point used.
    QPoint inWindow(QWidget *widget) const { return widget->mapTo(&m_window, widget->rect().center()); }
    void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton) {
        // Sent to the window handle at the widget's position, so the click enters through the
        // window as a platform click would.
        QTest::mouseClick(m_window.windowHandle(), button, {}, inWindow(widget));
    }

    UserInteractionPausableWindow m_window;
    QPushButton *m_button = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_area = nullptr;
    int m_clicks = 0;
};

} // namespace

TEST_F(PausableWindowTest, PausedWindowDropsClicksAndKeysButNotPointerMovesOrModifiers) {
    // Counters filter on the widgets themselves, so they see only the events the paused window
    // lets through.
    auto *moves = new EventCounter(m_area, {QEvent::MouseMove});
    auto *modifiers = new EventCounter(m_field, {QEvent::KeyPress});
    ASSERT_TRUE(m_window.isUserInteractionEnabled());
    m_window.setUserInteractionEnabled(false);

    click(m_button);
    QTest::keyClick(m_window.windowHandle(), Qt::Key_A);
    QTest::keyClick(m_window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QTest::mouseMove(m_window.windowHandle(), inWindow(m_area));
    QTest::mouseMove(m_window.windowHandle(), inWindow(m_area) + QPoint(5, 5));
    QTest::keyPress(m_window.windowHandle(), Qt::Key_Shift);
    QTest::keyRelease(m_window.windowHandle(), Qt::Key_Shift);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_clicks, 0);
    EXPECT_TRUE(m_field->text().isEmpty());
    // The window's own keys are keys too.
    EXPECT_TRUE(m_window.isVisible());
    // GE rather than EQ: the test checks that moves arrive, not how many of them.
    EXPECT_GE(moves->count, 1);
    // Control (of Ctrl+W) and Shift.
    EXPECT_EQ(modifiers->count, 2);

    // Resumed, the next click and key go through.
    m_window.setUserInteractionEnabled(true);
    // The field ending up as "a" shows that the A typed during the pause left nothing behind.
    QTest::keyClick(m_window.windowHandle(), Qt::Key_A);
    click(m_button);
    EXPECT_EQ(m_field->text(), QStringLiteral("a"));
    EXPECT_EQ(m_clicks, 1);
}

TEST_F(PausableWindowTest, FixedToolbarServesItsItemsInOrderAndCannotBeHidden) {
    int exported = 0;
    auto *exportItem = new QAction(QStringLiteral("Export"));
    QObject::connect(exportItem, &QAction::triggered, [&] { ++exported; });
    auto *shareItem = new QAction(QStringLiteral("Share"));
    // The first list pairs identifiers with actions. The second sets the order, and "missing"
    // names no action.
    StaticToolbar toolbar({{QStringLiteral("export"), exportItem}, {QStringLiteral("share"), shareItem}},
                          {QStringLiteral("share"), QStringLiteral("missing"), QStringLiteral("export")});
    m_window.addToolBar(toolbar.toolbar());
    // "share" comes before "export" as in the order list, and "missing" takes no slot in the bar.
    EXPECT_EQ(toolbar.toolbar()->actions(), (QList<QAction *>{shareItem, exportItem}));
    // Default and allowed identifiers are the same list, so the user has nothing to add or remove.
    EXPECT_EQ(toolbar.defaultItemIdentifiers(), toolbar.allowedItemIdentifiers());
    EXPECT_EQ(toolbar.item(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(toolbar.item(QStringLiteral("export")), exportItem);

    QWidget *exportButton = toolbar.toolbar()->widgetForAction(exportItem);
    ASSERT_NE(exportButton, nullptr);
    // Lets the newly added toolbar lay out before its button's position is used for the click.
    QCoreApplication::processEvents();
    click(exportButton);
    EXPECT_EQ(exported, 1);
    // A right click on the bar offers no menu to hide it.
    click(toolbar.toolbar(), Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Closes any popup the failed check found, so it does not stay open after the test.
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
    EXPECT_TRUE(toolbar.toolbar()->isVisible());
}

TEST_F(PausableWindowTest, SpinnerSheetShowsItsTextAndEscapeCancelsBeforeItIsDismissed) {
    ProgressSpinnerSheet sheet;
    // Quotes and markup in the text. The PlainText check below means the tags are shown as
    // written, not rendered.
    sheet.setText(QStringLiteral("Exporting \"<b>Photos</b>\"…"));
    sheet.present(m_button);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.presenterWindow(), &m_window);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.spinner()->isAnimating());
    EXPECT_TRUE(sheet.label()->isVisible());
    EXPECT_EQ(sheet.label()->textFormat(), Qt::PlainText);
    // Empty text hides the label, and setting text again shows it.
    sheet.setText(QString());
    EXPECT_FALSE(sheet.label()->isVisible());
    sheet.setText(QStringLiteral("Almost done"));
    EXPECT_TRUE(sheet.label()->isVisible());

    bool shownWhenCancelled = false;
    int cancels = 0;
    // The callback records whether the sheet was still shown and visible at the moment of
    // cancelling, which proves cancel runs before dismissal.
    sheet.onCancel = [&] {
        ++cancels;
        shownWhenCancelled = sheet.isShown() && sheet.isVisible();
    };
    // The sheet is window-modal to m_window, so Escape is sent to the sheet's own window.
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(shownWhenCancelled);
    // The sheet hides only later in the event loop, so the test waits for it.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet.isVisible(); }));
    EXPECT_FALSE(sheet.isShown());
    EXPECT_FALSE(sheet.spinner()->isAnimating());
    // Dismissal clears the text, hides the label and stops the spinner.
    EXPECT_TRUE(sheet.text().isEmpty());
    EXPECT_FALSE(sheet.label()->isVisible());
}
