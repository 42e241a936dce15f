// The explanatory bubbles as a window shows them: the tooltip with its once-per-identifier counter, anchored
// at the widget it explains, and the help button's popover.
#include "ui-kit/windows/InfoPopoverButton.h"
#include "ui-kit/windows/Tooltip.h"

#include "platform/testing/EventLoop.h"
#include "platform/testing/InMemorySuite.h"
#include "store/Defaults.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::processEventsUntil;

namespace {

// A test window with one button as the anchor, shown at (100, 100). The constructor waits until
// the window is exposed, because an anchor that is not on screen is expected to show nothing.
class AnchorWindow {
public:
    AnchorWindow() {
        auto *layout = new QVBoxLayout(&window);
        anchor = new QPushButton(QStringLiteral("Folder"));
        layout->addWidget(anchor);
        window.move(100, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The anchor's rectangle in global screen coordinates, which is compared with the bubble's
    // frame geometry.
    QRect anchorOnScreen() const { return {anchor->mapToGlobal(QPoint()), anchor->size()}; }

    QWidget window;
    QPushButton *anchor = nullptr;
};

} // namespace

TEST(TooltipTest, ShowsOncePerIdentifierEverWhenAskedAndCountsEveryShowing) {
    // Each test makes its own in-memory suite and passes it to every tooltip, so the showing
    // counters are kept there and read back through Defaults.
    const auto suite = kestrova::testing::makeInMemorySuite();
    AnchorWindow window;
    {
        Tooltip once(QStringLiteral("welcome"), QStringLiteral("Click to open"),
                     {.showOnlyOnce = true, .suite = suite});
        EXPECT_TRUE(once.showFor(window.anchor));
        EXPECT_TRUE(once.isShown());
        once.close();
        // Once shown and closed, the identifier is refused even by the same object.
        EXPECT_FALSE(once.showFor(window.anchor));
        EXPECT_FALSE(once.isShown());
    }
    // Another run: the stored counter still forbids it.
    Tooltip again(QStringLiteral("welcome"), QStringLiteral("Click to open"),
                  {.showOnlyOnce = true, .suite = suite});
    EXPECT_FALSE(again.showFor(window.anchor));
    // The stored counter is 1: the first showing counted and the two refused attempts did not. Its
    // key is the identifier after "Kv_Tooltip_".
    EXPECT_EQ(Defaults::get(Defaults::Key<std::int64_t>(QStringLiteral("Kv_Tooltip_welcome"), 0, suite)), 1);

    // Without showOnlyOnce the bubble may be shown again while it is already shown, and each
    // showing adds to the count.
    Tooltip repeated(QStringLiteral("other"), QStringLiteral("Again"), {.suite = suite});
    EXPECT_TRUE(repeated.showFor(window.anchor));
    EXPECT_TRUE(repeated.showFor(window.anchor));
    EXPECT_EQ(repeated.showCount(), 2);

    // An anchor that is not on screen shows nothing and counts nothing.
    QPushButton hidden;
    Tooltip unseen(QStringLiteral("unseen"), QStringLiteral("x"), {.suite = suite});
    EXPECT_FALSE(unseen.showFor(&hidden));
    EXPECT_EQ(unseen.showCount(), 0);
}

TEST(TooltipTest, HangsBelowItsAnchorAndFollowsItsWindow) {
    const auto suite = kestrova::testing::makeInMemorySuite();
    AnchorWindow window;
    Tooltip tooltip(QStringLiteral("placed"), QStringLiteral("Explains the folder button"),
                    {.maxWidth = 1000, .contentInsets = QMargins(15, 15, 15, 15), .suite = suite});
    ASSERT_TRUE(tooltip.showFor(window.anchor));
    const auto bubble = [&] { return tooltip.popover()->frameGeometry(); };
    // QRect::bottom is the last row inside the anchor, so bottom() + 1 is the first row under it:
    // the bubble touches the anchor with no gap.
    EXPECT_EQ(bubble().top(), window.anchorOnScreen().bottom() + 1);
    // Centred on the anchor horizontally, allowing 2 pixels for rounding.
    EXPECT_NEAR(bubble().center().x(), window.anchorOnScreen().center().x(), 2);
    EXPECT_LE(tooltip.popover()->content()->width(), 970);

    window.window.move(200, 150);
    // The bubble is expected to follow the window's move through the event loop, so the check
    // waits for it.
    ASSERT_TRUE(processEventsUntil([&] { return bubble().top() == window.anchorOnScreen().bottom() + 1; }));
    window.window.hide();
    // Hiding the anchor's window is expected to close the bubble.
    EXPECT_TRUE(processEventsUntil([&] { return !tooltip.isShown(); }));

    // Nothing to hang from (a tray that says nowhere): near the right end of the screen's top.
    ASSERT_TRUE(tooltip.showBelow(QRect()));
    const QRect screen = tooltip.popover()->screen()->availableGeometry();
    // The centre sits 59 pixels left of the screen's right edge, unless the bubble is wider than
    // 118. In that case half its width keeps it on screen: a 200-wide bubble centres at right -
    // 100.
    EXPECT_NEAR(bubble().center().x(), std::min(screen.right() - 59, screen.right() - bubble().width() / 2),
                2);
}

TEST(TooltipTest, AClickClosesTheBubbleFirstThenRunsTheCallersAction) {
    const auto suite = kestrova::testing::makeInMemorySuite();
    AnchorWindow window;
    std::vector<QString> events;
    Tooltip closing(QStringLiteral("closing"), QStringLiteral("Click me"),
                    {.closeOnClick = true,
                     .onClick = [&] { events.push_back(QStringLiteral("action")); },
                     .suite = suite});
    // Records the closed signal next to the action, so the order of the two can be checked.
    QObject::connect(&closing, &Tooltip::closed, [&] { events.push_back(QStringLiteral("closed")); });
    ASSERT_TRUE(closing.showFor(window.anchor));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(closing.popover()));
    // A click in the middle of the bubble; the expected order is closed first, then the action.
    QTest::mouseClick(closing.popover(), Qt::LeftButton, {}, closing.popover()->rect().center());
    EXPECT_EQ(events, (std::vector<QString>{"closed", "action"}));

    int clicks = 0;
    Tooltip staying(QStringLiteral("staying"), QStringLiteral("Stays"),
                    {.closeOnClick = false, .onClick = [&] { ++clicks; }, .suite = suite});
    ASSERT_TRUE(staying.showFor(window.anchor));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(staying.popover()));
    QTest::mouseClick(staying.popover(), Qt::LeftButton, {}, staying.popover()->rect().center());
    // A click on the bubble runs the action once and leaves it open; this click on the anchor runs
    // no action and does not close it either.
    QTest::mouseClick(window.anchor, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(staying.isShown());
}

TEST(InfoPopoverButtonTest, AClickShowsTheExplanationBelowTheButtonEveryTime) {
    std::vector<bool> actions;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Long enough to wrap: the same sentence three times.
    const QString text =
        QStringLiteral("A symbol is drawn in the menu bar's own colour; a custom image keeps its "
                       "colours unless it is a template. ")
            .repeated(3);
    // 300 bounds the label width checked below; the callback records the shown state passed on
    // each click.
    auto *help = new InfoPopoverButton(text, 300, [&](bool shown) { actions.push_back(shown); });
    layout->addWidget(help);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return help->isPopoverPresented(); }));
    const auto *label = qobject_cast<QLabel *>(help->popover()->content());
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->width(), 300);
    // Taller than two text lines, so the text wrapped instead of widening past 300.
    EXPECT_GT(label->height(), label->fontMetrics().height() * 2);
    EXPECT_GE(help->popover()->y(), help->mapToGlobal(QPoint()).y() + help->height());
    // Hidden directly rather than by a click, so the next click must present it again: both clicks
    // report true.
    help->popover()->hide();
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(actions, (std::vector<bool>{true, true}));
}

TEST(InfoPopoverButtonTest, TheKeyboardsFocusShowsOnTheButton) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QPushButton(QStringLiteral("Before"));
    auto *help = new InfoPopoverButton(QStringLiteral("Help text"));
    layout->addWidget(before);
    layout->addWidget(help);
    window.show();
    // Waits for activation, not just exposure, because keyboard focus and Tab need an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // The button drawn while focus is elsewhere; Tab must change the image and Backtab must
    // restore it exactly.
    const QImage unfocused = help->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(help->hasFocus());
    EXPECT_NE(help->grab().toImage(), unfocused) << "Tab reached the button, and nothing shows it";
    QTest::keyClick(help, Qt::Key_Backtab);
    EXPECT_EQ(help->grab().toImage(), unfocused);
}
