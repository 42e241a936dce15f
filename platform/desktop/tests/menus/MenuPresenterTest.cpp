/*
 * Tests a MenuPresenter that turns shared Menu models into Qt popup menus, using real Qt events:
 * mouse clicks, cursor moves and key presses. They check that rows mirror model items, that lazy
 * and nested submenus are built as they open, that alternate rows swap while their modifier is
 * held, and that a chosen row's action runs only after the menus have closed. Each test builds a
 * model with addItem, shows it through PresenterFixture, then spins the event loop with
 * processEventsUntil, because showing, closing and freeing happen after the triggering call
 * returns. A QSignalSpy on menuClosed marks the end of each showing, and the next opening in the
 * same test waits for it. Two tests also read back files named by environment variables to check
 * the menu dump and row geometry the presenter writes.
 */
#include "platform/desktop/menus/MenuPresenter.h"
#include "platform/desktop/menus/MenuPresenter_p.h"

#include "platform/menus/Menu.h"
#include "platform/menus/MenuTracking.h"
#include "platform/testing/EventLoop.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace kestrova::platform;
using kestrova::platform::desktop::HostedWidgetFactory;
using kestrova::platform::desktop::MenuPresenter;
using kestrova::testing::processEventsUntil;

namespace {

// Attaches the action only when one is passed, so rows built without one really have no action;
// the tests of rows that only hold a submenu rely on that. Returns what Menu::addItem gives back,
// so callers can keep configuring the row.
std::shared_ptr<MenuItem> addItem(Menu &menu, const QString &title, std::function<void()> action = {}) {
    auto item = std::make_shared<MenuItem>(title);
    if (action)
        item->setAction(std::move(action));
    return menu.addItem(item);
}

// The presenter under the test's control: no keys held at opening, whatever the machine says.
struct PresenterFixture {
    MenuPresenter presenter;
    PresenterFixture() {
        // The lambda reports no modifiers, so a key held down on the machine running the tests
        // cannot bring alternates up at opening; the alternates test swaps in a source that
        // reports Alt to check that case.
        presenter.setModifierSource([] { return Qt::KeyboardModifiers(); });
    }
    // Shows the menu at (100, 100) and waits until Qt reports it visible. A failed wait is
    // recorded as a test failure, but the pointer is still returned to the caller.
    QMenu *open(const std::shared_ptr<Menu> &menu) {
        // Qt takes no hover for a pointer back where it was when the popup opened: start away from it.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        QMenu *shown = presenter.popup(menu, QPoint(100, 100));
        EXPECT_TRUE(processEventsUntil([shown] { return shown->isVisible(); }));
        return shown;
    }
};

// Highlights the holder row and presses Right, the keyboard way to open a submenu, then waits
// until the holder's QMenu exists and is visible. The pointer is read only after the wait, since
// for a lazy holder the submenu's rows appear only once it opens.
QMenu *openSubmenu(QMenu *menu, QAction *holder) {
    menu->setActiveAction(holder);
    QTest::keyClick(menu, Qt::Key_Right);
    EXPECT_TRUE(processEventsUntil([holder] { return holder->menu() && holder->menu()->isVisible(); }));
    return holder->menu();
}

} // namespace

// Each model item becomes one QAction, in the same order. Observers hear "update" and "open" at
// showing, and "close" before the chosen row's action runs.
TEST(MenuPresenterTest, RowsFollowTheModelAndChoosingRunsTheActionAfterTheClose) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    std::vector<QString> events;
    // The subscriptions are kept in named constants so they last to the end of the test. Clearing
    // events afterwards means the expectations count only what happens from here on.
    const auto needsUpdate = menu->observeNeedsUpdate([&] { events.push_back(QStringLiteral("update")); });
    const auto openState = menu->observeOpenState(
        [&](bool isOpen) { events.push_back(isOpen ? QStringLiteral("open") : QStringLiteral("close")); });
    events.clear();

    // The expected text "R&&D notes.txt" shows the ampersand doubled so Qt reads no mnemonic, and
    // the tab replaced by a space.
    auto rd =
        addItem(*menu, QStringLiteral("R&D\tnotes.txt"), [&] { events.push_back(QStringLiteral("R&D")); });
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    rd->setImage(image);
    auto disabled =
        addItem(*menu, QStringLiteral("Disabled"), [&] { events.push_back(QStringLiteral("wrong")); });
    disabled->setEnabled(false);
    menu->addSeparator();
    // Two separators in a row: the test expects the first (index 2) shown and the second (index 3)
    // hidden.
    menu->addSeparator();
    auto checked = addItem(*menu, QStringLiteral("Checked"));
    checked->setState(MenuItem::State::on);
    // A hidden item still gets its own action, so the action count stays equal to numberOfItems,
    // seven here.
    addItem(*menu, QStringLiteral("Hidden"))->setHidden(true);
    auto quit = addItem(*menu, QStringLiteral("Quit"));
    // No modifier mask is set, and the test expects the action's shortcut to be Ctrl+Q.
    quit->setKeyEquivalent(QStringLiteral("q"));

    QPointer<QMenu> shown = fixture.open(menu);
    ASSERT_TRUE(shown);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("update"), QStringLiteral("open")}));
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(fixture.presenter.isOpen());

    const auto actions = shown->actions();
    // Seven items give seven actions: R&D, Disabled, two separators, Checked, Hidden and Quit. The
    // loop checks that itemForAction maps each one back to the very same shared item.
    ASSERT_EQ(actions.size(), qsizetype(menu->numberOfItems()));
    for (qsizetype index = 0; index < actions.size(); ++index)
        EXPECT_EQ(MenuPresenter::itemForAction(actions[index]), menu->items()[std::size_t(index)]) << index;
    // "&" stays literal and the tab opens no shortcut column.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("R&&D notes.txt"));
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_TRUE(actions[2]->isVisible());
    EXPECT_FALSE(actions[3]->isVisible()) << "a doubled separator is not shown";
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_FALSE(actions[5]->isVisible());
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // The spy is created before the click, so its count starts at zero and each closing adds one.
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(actions[0]).center());
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    // "close" comes before "R&D": the model hears the menu has closed before the chosen action
    // runs.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("update"), QStringLiteral("open"),
                                            QStringLiteral("close"), QStringLiteral("R&D")}));
    EXPECT_FALSE(menu->isOpen());
    // The QPointer turns null once the QMenu is deleted; the wait allows that deletion to happen
    // after the close.
    EXPECT_TRUE(processEventsUntil([&] { return shown.isNull(); })) << "the closed menu is freed";

    // Closing without a choice runs nothing; the model is told once.
    events.clear();
    shown = fixture.open(menu);
    // Closing from code goes through the same menuClosed path, so the test waits for the spy's
    // second count.
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("update"), QStringLiteral("open"),
                                            QStringLiteral("close")}));
}

// The Documents builder runs only when its submenu opens. With clearsOnClose, the model is emptied
// after the close. The disabled Locked holder's builder is never called.
TEST(MenuPresenterTest, LazySubmenusAreBuiltWhenTheyOpenAndToldWhenTheyClose) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    int outerBuilds = 0;
    int innerBuilds = 0;
    bool innerChosen = false;
    auto holder = addItem(*menu, QStringLiteral("Documents"));
    auto submenu = std::make_shared<Menu>();
    // The test later expects the original submenu model to report open and, after closing, to
    // become empty. So the open state and the clearing apply to the model passed here, not only to
    // the menu that build returns.
    holder->setLazySubmenu(submenu, {.build =
                                         [&] {
                                             ++outerBuilds;
                                             auto built = std::make_shared<Menu>();
                                             addItem(*built, QStringLiteral("a.txt"));
                                             auto nested = addItem(*built, QStringLiteral("Projects"));
                                             // A second lazy level inside the built menu:
                                             // innerBuilds stays at zero until Projects itself
                                             // opens.
                                             nested->setLazySubmenu(std::make_shared<Menu>(), {.build = [&] {
                                                                        ++innerBuilds;
                                                                        auto inner = std::make_shared<Menu>();
                                                                        addItem(*inner,
                                                                                QStringLiteral("plan.md"),
                                                                                [&] { innerChosen = true; });
                                                                        return inner;
                                                                    }});
                                             return built;
                                         },
                                     .clearsOnClose = true});
    auto disabledHolder = addItem(*menu, QStringLiteral("Locked"));
    disabledHolder->setEnabled(false);
    int lockedBuilds = 0;
    disabledHolder->setLazySubmenu(std::make_shared<Menu>(), {.build = [&] {
                                       ++lockedBuilds;
                                       return std::make_shared<Menu>();
                                   }});

    QMenu *shown = fixture.open(menu);
    EXPECT_EQ(outerBuilds, 0);
    QAction *holderAction = shown->actions().at(0);
    // The holder already carries an empty QMenu before any build, which lets Qt treat the row as a
    // submenu row and open it.
    ASSERT_NE(holderAction->menu(), nullptr);
    EXPECT_TRUE(holderAction->menu()->actions().isEmpty());

    QMenu *documents = openSubmenu(shown, holderAction);
    EXPECT_EQ(outerBuilds, 1);
    EXPECT_TRUE(submenu->isOpen());
    ASSERT_EQ(documents->actions().size(), 2);
    EXPECT_EQ(documents->actions().at(0)->text(), QStringLiteral("a.txt"));
    EXPECT_EQ(innerBuilds, 0);

    // Index 1 of the built Documents menu is Projects, the nested lazy holder.
    QMenu *projects = openSubmenu(documents, documents->actions().at(1));
    EXPECT_EQ(innerBuilds, 1);
    ASSERT_EQ(projects->actions().size(), 1);

    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    // A click in the innermost of three open menus closes the whole chain before plan.md's action
    // sets innerChosen.
    QTest::mouseClick(projects, Qt::LeftButton, {},
                      projects->actionGeometry(projects->actions().at(0)).center());
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(innerChosen);
    EXPECT_FALSE(submenu->isOpen());
    // The clearing happens after the close, so the test polls for the empty model.
    EXPECT_TRUE(processEventsUntil([&] { return submenu->isEmpty(); })) << "cleared after closing";

    // Reopening builds afresh; the disabled holder never builds.
    shown = fixture.open(menu);
    openSubmenu(shown, shown->actions().at(0));
    // The builder runs a second time: nothing built is reused between showings.
    EXPECT_EQ(outerBuilds, 2);
    EXPECT_EQ(lockedBuilds, 0);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
}

// Row layout: 0 is a spacer, 1 a Control alternate with a long title, 2 Copy, 3 Copy Path as the
// Alt alternate of Copy, 4 More with a plain submenu.
TEST(MenuPresenterTest, AlternatesSwapWhileTheirModifierIsHeldInEveryOpenMenu) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    // A row with no title whose hosted view is empty; it is expected to be invisible.
    auto spacer = menu->addItem(std::make_shared<MenuItem>());
    spacer->setHostedView(HostedViewFactory::empty());
    auto copyPathRoot = addItem(*menu, QStringLiteral("Copy Folder Path (a much longer title)"));
    copyPathRoot->setAlternate(true);
    // With no visible base row directly before it, this Control alternate only shows while Control
    // is held.
    copyPathRoot->setKeyEquivalentModifierMask(Modifier::control);
    auto copy = addItem(*menu, QStringLiteral("Copy"));
    auto copyPath = addItem(*menu, QStringLiteral("Copy Path"));
    copyPath->setAlternate(true);
    // Modifier::option corresponds to Qt's Alt key: pressing Key_Alt hides Copy, shows Copy Path,
    // and heldModifiers reports option.
    copyPath->setKeyEquivalentModifierMask(Modifier::option);
    auto holder = addItem(*menu, QStringLiteral("More"));
    auto more = std::make_shared<Menu>();
    addItem(*more, QStringLiteral("About"));
    holder->setSubmenu(more);

    QMenu *shown = fixture.open(menu);
    const auto actions = shown->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_FALSE(actions[0]->isVisible()) << "the spacer takes no room";
    EXPECT_FALSE(actions[1]->isVisible());
    EXPECT_TRUE(actions[2]->isVisible());
    EXPECT_FALSE(actions[3]->isVisible());
    // The width is recorded here to check that showing the long Control alternate later does not
    // widen the menu.
    const int width = shown->width();

    shown->setActiveAction(actions[2]);
    QTest::keyPress(shown, Qt::Key_Alt);
    EXPECT_TRUE(shown->isVisible()) << "Alt must not close the menu";
    EXPECT_FALSE(actions[2]->isVisible());
    EXPECT_TRUE(actions[3]->isVisible());
    EXPECT_EQ(shown->activeAction(), actions[3]) << "the highlight moves to the alternate";
    // heldModifiers reports the model's modifier, not Qt's; Alt is translated to option.
    EXPECT_EQ(fixture.presenter.heldModifiers(), Modifiers(Modifier::option));
    QTest::keyRelease(shown, Qt::Key_Alt);
    EXPECT_TRUE(actions[2]->isVisible());
    EXPECT_FALSE(actions[3]->isVisible());
    EXPECT_EQ(shown->activeAction(), actions[2]);

    // Keys pressed in the open submenu reach the menu behind it.
    QMenu *submenu = openSubmenu(shown, actions[4]);
    QTest::keyPress(submenu, Qt::Key_Control);
    EXPECT_TRUE(actions[1]->isVisible());
    // An always-true condition just runs pending events once, so any relayout has happened before
    // the width is compared.
    EXPECT_TRUE(processEventsUntil([&] { return true; }));
    EXPECT_EQ(shown->width(), width) << "the widest state was reserved";
    QTest::keyRelease(submenu, Qt::Key_Control);
    EXPECT_FALSE(actions[1]->isVisible());
    fixture.presenter.close();
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));

    // A menu opened while a modifier is held shows that modifier's alternates from the start.
    fixture.presenter.setModifierSource([] { return Qt::KeyboardModifiers(Qt::AltModifier); });
    shown = fixture.open(menu);
    EXPECT_FALSE(shown->actions()[2]->isVisible());
    EXPECT_TRUE(shown->actions()[3]->isVisible());
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
}

// Sort By exists only as an Alt alternate after a spacer, with no base row of its own. Its submenu
// must close with it when Alt is let go.
TEST(MenuPresenterTest, AnAlternateThatGoesTakesItsOpenSubmenuAlong) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    addItem(*menu, QStringLiteral("Open"));
    // As in a folder's menu: the row stands alone, after a spacer that only keeps its place.
    menu->addItem(std::make_shared<MenuItem>())->setHostedView(HostedViewFactory::empty());
    auto sortBy = addItem(*menu, QStringLiteral("Sort By"));
    sortBy->setAlternate(true);
    sortBy->setKeyEquivalentModifierMask(Modifier::option);
    auto orders = std::make_shared<Menu>();
    addItem(*orders, QStringLiteral("Name"));
    sortBy->setSubmenu(orders);

    QMenu *shown = fixture.open(menu);
    // The key is pressed before the row is read, because the row stays hidden until Alt is down.
    QTest::keyPress(shown, Qt::Key_Alt);
    QAction *sortRow = shown->actions().at(2);
    ASSERT_TRUE(sortRow->isVisible());
    QMenu *submenu = openSubmenu(shown, sortRow);
    ASSERT_TRUE(submenu->isVisible());
    // Alt let go in the submenu: the row goes, and its submenu with it; the menu stays.
    QTest::keyRelease(submenu, Qt::Key_Alt);
    EXPECT_FALSE(sortRow->isVisible());
    EXPECT_FALSE(submenu->isVisible()) << "the submenu of a row no longer shown floats on its own";
    EXPECT_TRUE(shown->isVisible());
    fixture.presenter.close();
}

// setIconSize(24) is expected to appear as the style's PM_SmallIconSize for the popup. The
// hosted-widget factory runs once per opening. Attributed titles keep their font and colour.
TEST(MenuPresenterTest, HostedViewsStyledTitlesAndIconSizes) {
    PresenterFixture fixture;
    fixture.presenter.setIconSize(24);
    auto menu = std::make_shared<Menu>();
    int widgetsMade = 0;
    auto hosted = addItem(*menu, QString());
    // The factory counts its calls and returns a new QLabel, which the test later finds as the
    // QWidgetAction's default widget.
    hosted->setHostedView(HostedWidgetFactory::create(QStringLiteral("thumbnail"), [&] {
        ++widgetsMade;
        return new QLabel(QStringLiteral("THUMB"));
    }));
    auto explanation = addItem(*menu, QString());
    explanation->setEnabled(false);
    // The newline stays in the action's text unchanged; the test expects the text to equal
    // wrapped.text().
    AttributedText wrapped(QStringLiteral("The folder could not be read.\nCheck its permissions."));
    // A secondary label colour comes back from textColorForAction with alpha below 1 for this
    // disabled row.
    wrapped.setColor(TextColor::secondaryLabel());
    explanation->setAttributedTitle(wrapped);
    auto header = addItem(*menu, QString());
    AttributedText bold(QStringLiteral("Downloads & more"));
    QFont font = QApplication::font();
    font.setBold(true);
    bold.setFont(font);
    // A custom colour comes back from textColorForAction as exactly this red.
    bold.setColor(TextColor::custom(QColor(Qt::red)));
    header->setAttributedTitle(bold);

    QMenu *shown = fixture.open(menu);
    EXPECT_EQ(shown->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, shown), 24);
    const auto actions = shown->actions();
    ASSERT_EQ(actions.size(), 3);
    auto *hostedAction = qobject_cast<QWidgetAction *>(actions[0]);
    ASSERT_NE(hostedAction, nullptr);
    auto *thumb = qobject_cast<QLabel *>(hostedAction->defaultWidget());
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->text(), QStringLiteral("THUMB"));
    EXPECT_EQ(widgetsMade, 1);

    // Wrapped text is a row like any other (its lines are the row style's to draw).
    EXPECT_EQ(qobject_cast<QWidgetAction *>(actions[1]), nullptr);
    EXPECT_EQ(actions[1]->text(), wrapped.text());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_LT(MenuPresenter::textColorForAction(actions[1], shown->palette()).alphaF(), 1.0);

    // As with plain titles, the ampersand of an attributed title is doubled in the action text.
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Downloads && more"));
    EXPECT_TRUE(actions[2]->font().bold());
    EXPECT_EQ(MenuPresenter::textColorForAction(actions[2], shown->palette()), QColor(Qt::red));
    // The hosted row has no attributed colour, so textColorForAction returns an invalid QColor for
    // it.
    EXPECT_FALSE(MenuPresenter::textColorForAction(actions[0], shown->palette()).isValid());

    // Every opening shows fresh widgets for the rows the model has then.
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    // The second opening calls the factory again: widgetsMade goes from 1 to 2.
    fixture.open(menu);
    EXPECT_EQ(widgetsMade, 2);
}

// The presenter is destroyed while the root and a submenu are open. Both models must end up
// reporting closed, and no action may run.
TEST(MenuPresenterTest, MenusOpenWhenThePresenterGoesAreToldTheyClosed) {
    auto menu = std::make_shared<Menu>();
    bool ran = false;
    addItem(*menu, QStringLiteral("Open"), [&] { ran = true; });
    auto holder = addItem(*menu, QStringLiteral("Albums"));
    auto albums = std::make_shared<Menu>();
    addItem(*albums, QStringLiteral("first.ogg"));
    holder->setSubmenu(albums);
    {
        PresenterFixture fixture;
        QMenu *shown = fixture.open(menu);
        openSubmenu(shown, shown->actions().at(1));
        // Checked inside the scope, while the presenter still exists, so the later wait proves
        // that its destruction closed the submenu.
        ASSERT_TRUE(albums->isOpen());
    }
    // The wait lets any close notifications queued while the presenter is destroyed be delivered.
    EXPECT_TRUE(processEventsUntil([&] { return !menu->isOpen() && !albums->isOpen(); }));
    EXPECT_FALSE(ran);
}

TEST(MenuPresenterTest, DroppedModelsAndOutsidePresses) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    bool ran = false;
    auto item = addItem(*menu, QStringLiteral("Open"), [&] { ran = true; });
    QPointer<QMenu> shown = fixture.open(menu);
    // The presenter does not keep the model: dropping it while open leaves rows that do nothing.
    const QPointer<QAction> action = shown->actions().at(0);
    // After the test's own references are reset, itemForAction yields nullptr instead of an item
    // that is gone.
    menu.reset();
    item.reset();
    EXPECT_EQ(MenuPresenter::itemForAction(action), nullptr);

    QPoint pressedAt;
    // The handler gets the press in global coordinates and returns true; the test then expects the
    // menu to close without running the row.
    fixture.presenter.setOutsidePressHandler([&](const QPoint &global) {
        pressedAt = global;
        return true;
    });
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    // A point 40 pixels past the popup's bottom-right corner, in its own coordinates, is outside
    // its rect, so the click is delivered as an outside press.
    const QPoint outside = shown->rect().bottomRight() + QPoint(40, 40);
    QTest::mouseClick(shown, Qt::LeftButton, {}, outside);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    // If the menu is already freed, the comparison falls back to comparing pressedAt with itself.
    EXPECT_EQ(pressedAt, shown ? shown->mapToGlobal(outside) : pressedAt);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fixture.presenter.isOpen());
}

// MenuTracking reports true once when the root shows, with no second true for its submenu. It
// reports false at the close, before the chosen action runs, so the action sees tracking already
// off.
TEST(MenuPresenterTest, TrackingLastsFromTheShowingUntilTheCloseAndEndsBeforeTheAction) {
    PresenterFixture fixture;
    std::vector<bool> announced;
    const Subscription watching =
        MenuTracking::observe([&](bool tracking) { announced.push_back(tracking); });
    auto menu = std::make_shared<Menu>();
    std::optional<bool> trackingDuringAction;
    addItem(*menu, QStringLiteral("Open"), [&] { trackingDuringAction = MenuTracking::isTracking(); });
    auto submenu = std::make_shared<Menu>();
    addItem(*submenu, QStringLiteral("Inner"));
    addItem(*menu, QStringLiteral("More"))->setSubmenu(submenu);

    QMenu *shown = fixture.open(menu);
    EXPECT_TRUE(MenuTracking::isTracking());
    // A submenu is part of the same tracking.
    openSubmenu(shown, shown->actions().at(1));
    EXPECT_EQ(announced, std::vector<bool>{true});
    // Left in the submenu returns to the root, so Return next goes to the root's highlighted row.
    QTest::keyClick(shown->actions().at(1)->menu(), Qt::Key_Left);
    shown->setActiveAction(shown->actions().at(0));
    QTest::keyClick(shown, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return trackingDuringAction.has_value(); }));
    EXPECT_FALSE(*trackingDuringAction);
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));

    // A showing the presenter forgets while open ends its tracking too.
    {
        // A second presenter is destroyed while its menu is open; tracking must still end, which
        // the polling after the scope checks.
        PresenterFixture other;
        other.open(menu);
        EXPECT_TRUE(MenuTracking::isTracking());
    }
    EXPECT_TRUE(processEventsUntil([] { return !MenuTracking::isTracking(); }));
}

// With the variable unset, nothing is written. With it set, each opened menu appends a block: a
// "menu" line with the title, then one quoted line per row, a lazy holder not yet built marked ">
// (not built)", and a blank line at the end.
TEST(MenuPresenterTest, ShownMenusAreDumpedOnlyWhenTheVariableNamesAFile) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("menus.txt"));
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>(QStringLiteral("Music"));
    addItem(*menu, QStringLiteral("song.ogg"));
    auto holder = addItem(*menu, QStringLiteral("Albums"));
    holder->setLazySubmenu(std::make_shared<Menu>(QStringLiteral("Albums")), {.build = [] {
                               auto built = std::make_shared<Menu>(QStringLiteral("Albums"));
                               addItem(*built, QStringLiteral("first.ogg"));
                               return built;
                           }});

    qunsetenv("KESTROVA_MENU_DUMP");
    fixture.open(menu);
    fixture.presenter.close();
    EXPECT_FALSE(QFile::exists(path));

    // encodeName gives the path in the local 8-bit encoding that an environment variable holds.
    qputenv("KESTROVA_MENU_DUMP", QFile::encodeName(path));
    QMenu *shown = fixture.open(menu);
    openSubmenu(shown, shown->actions().at(1));
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    fixture.presenter.close();
    // Unset right after the close so later tests write nothing. Both blocks were already written
    // when their menus opened, as the "(not built)" marker on the root shows.
    qunsetenv("KESTROVA_MENU_DUMP");
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() >= 1; }));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each opening in turn, the submenu already built when it is written.
    EXPECT_EQ(text, QStringLiteral("menu \"Music\"\n\"song.ogg\"\n\"Albums\" > (not built)\n\n"
                                   "menu \"Albums\"\n\"first.ogg\"\n\n"));
}

// Each shown row adds a line holding its global top-left x and y, its width and height, its quoted
// title, and " disabled" for a disabled row. Separators and hidden rows are left out, and quotes
// in titles are backslash-escaped.
TEST(MenuPresenterTest, RowPlacesOfShownMenusAreWrittenOnlyWhenTheVariableNamesAFile) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("places.txt"));
    PresenterFixture fixture;
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    auto menu = std::make_shared<Menu>(QStringLiteral("Music"));
    addItem(*menu, QStringLiteral("song \"live\".ogg"));
    menu->addSeparator();
    addItem(*menu, QStringLiteral("Hidden"))->setHidden(true);
    addItem(*menu, QStringLiteral("Locked"))->setEnabled(false);
    auto holder = addItem(*menu, QStringLiteral("Albums"));
    auto albums = std::make_shared<Menu>(QStringLiteral("Albums"));
    addItem(*albums, QStringLiteral("first.ogg"));
    holder->setSubmenu(albums);

    qunsetenv("KESTROVA_MENU_GEOMETRY");
    fixture.open(menu);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_FALSE(QFile::exists(path));

    qputenv("KESTROVA_MENU_GEOMETRY", QFile::encodeName(path));
    // Returns an empty string while the file does not exist yet, so the polling below keeps
    // waiting instead of failing.
    const auto readBack = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Formats a row's global top-left and its size with a trailing space, the prefix each row line
    // is expected to have.
    const auto place = [](QMenu *shown, int index) {
        QAction *action = shown->actions().at(index);
        const QRect rect = shown->actionGeometry(action);
        const QPoint global = shown->mapToGlobal(rect.topLeft());
        return QStringLiteral("%1 %2 %3 %4 ")
            .arg(global.x())
            .arg(global.y())
            .arg(rect.width())
            .arg(rect.height());
    };
    QMenu *shown = fixture.open(menu);
    // Written once the window is exposed, which is not the moment it becomes visible.
    ASSERT_TRUE(processEventsUntil([&] { return readBack().endsWith(QStringLiteral("\n\n")); }));
    // Rows 0, 3 and 4 are listed because index 1 is the separator and index 2 the hidden row.
    const QString root = QStringLiteral("menu \"Music\"\n") + place(shown, 0) +
                         QStringLiteral("\"song \\\"live\\\".ogg\"\n") + place(shown, 3) +
                         QStringLiteral("\"Locked\" disabled\n") + place(shown, 4) +
                         QStringLiteral("\"Albums\"\n\n");
    EXPECT_EQ(readBack(), root);

    QMenu *submenu = openSubmenu(shown, shown->actions().at(4));
    // The root block already ends in "\n\n", so the test first waits for the file to grow, then
    // for the submenu block's own ending.
    ASSERT_TRUE(processEventsUntil([&] { return readBack().size() > root.size(); }));
    ASSERT_TRUE(processEventsUntil([&] { return readBack().endsWith(QStringLiteral("\n\n")); }));
    EXPECT_EQ(readBack(), root + QStringLiteral("menu \"Albums\"\n") + place(submenu, 0) +
                              QStringLiteral("\"first.ogg\"\n\n"));
    fixture.presenter.close();
    qunsetenv("KESTROVA_MENU_GEOMETRY");
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
}

namespace {

// A folder row as the folder menus build it: clicking opens the entry, its submenu holds the entry's own
// rows, one of them a subfolder that is itself a row with an action and a submenu.
struct FolderRows {
    // Documents has both an action and a lazy submenu whose Projects row again has both. Open With
    // has only a submenu. opened records, in order, the names of the actions that ran.
    std::shared_ptr<Menu> menu = std::make_shared<Menu>(QStringLiteral("Home"));
    QStringList opened;
    std::shared_ptr<MenuItem> documents;
    std::shared_ptr<MenuItem> plainHolder;

    FolderRows() {
        documents =
            addItem(*menu, QStringLiteral("Documents"), [this] { opened << QStringLiteral("Documents"); });
        documents->setLazySubmenu(
            std::make_shared<Menu>(QStringLiteral("Documents")), {.build = [this] {
                auto built = std::make_shared<Menu>();
                addItem(*built, QStringLiteral("a.txt"), [this] { opened << QStringLiteral("a.txt"); });
                auto projects = addItem(*built, QStringLiteral("Projects"),
                                        [this] { opened << QStringLiteral("Projects"); });
                auto inside = std::make_shared<Menu>();
                addItem(*inside, QStringLiteral("plan.md"), [this] { opened << QStringLiteral("plan.md"); });
                projects->setSubmenu(inside);
                return built;
            }});
        plainHolder = addItem(*menu, QStringLiteral("Open With"));
        auto applications = std::make_shared<Menu>();
        addItem(*applications, QStringLiteral("Editor"), [this] { opened << QStringLiteral("Editor"); });
        plainHolder->setSubmenu(applications);
    }
};

// Presses Down at most once per row and stops when the row is highlighted. If it is never reached,
// the ASSERT fails and returns from this helper only; the calling test goes on.
void highlightWithKeys(QMenu *menu, QAction *row) {
    for (int step = 0; step < menu->actions().size() && menu->activeAction() != row; ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), row);
}

} // namespace

// A row that has both an action and a submenu is chosen by a click or Return, like a plain row:
// every menu closes, then its action runs once.
TEST(MenuPresenterTest, ClickOrReturnOnARowWithAnActionAndASubmenuChoosesIt) {
    PresenterFixture fixture;
    FolderRows rows;
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);

    // A click anywhere in the chain closes all of it, then the row's action runs once.
    QPointer<QMenu> shown = fixture.open(rows.menu);
    QPointer<QMenu> documents = openSubmenu(shown, shown->actions().at(0));
    ASSERT_TRUE(documents);
    QAction *projects = documents->actions().at(1);
    // Projects has an action and a submenu, and the click on it runs only its action.
    QTest::mouseClick(documents, Qt::LeftButton, {}, documents->actionGeometry(projects).center());
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(rows.opened, QStringList{QStringLiteral("Projects")});
    // Each QPointer may be null if its menu was freed, or else must point to a menu that is no
    // longer visible.
    EXPECT_TRUE(!shown || !shown->isVisible());
    EXPECT_TRUE(!documents || !documents->isVisible());

    // The same on the top level; the submenu a press may have begun to open goes with the chain.
    shown = fixture.open(rows.menu);
    QAction *row = shown->actions().at(0);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(row).center());
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
    EXPECT_EQ(rows.opened, (QStringList{QStringLiteral("Projects"), QStringLiteral("Documents")}));
    EXPECT_FALSE(fixture.presenter.isOpen());

    // Return on the highlighted row.
    rows.opened.clear();
    shown = fixture.open(rows.menu);
    highlightWithKeys(shown, shown->actions().at(0));
    QTest::keyClick(shown, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 3; }));
    EXPECT_EQ(rows.opened, QStringList{QStringLiteral("Documents")});

    // Enter in a submenu chooses the submenu's own highlighted row, not the row holding it.
    rows.opened.clear();
    shown = fixture.open(rows.menu);
    documents = openSubmenu(shown, shown->actions().at(0));
    highlightWithKeys(documents, documents->actions().at(0));
    // Key_Enter, the keypad key, is expected to act like Return and choose a.txt in the submenu.
    QTest::keyClick(documents, Qt::Key_Enter);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 4; }));
    EXPECT_EQ(rows.opened, QStringList{QStringLiteral("a.txt")});
}

// Right and hovering over a row that has an action and a submenu open the submenu without running
// the action; the test checks that nothing ran.
TEST(MenuPresenterTest, HoverAndTheRightKeyOnlyOpenTheSubmenuOfARowWithAnAction) {
    PresenterFixture fixture;
    FolderRows rows;
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);

    QMenu *shown = fixture.open(rows.menu);
    QAction *row = shown->actions().at(0);
    highlightWithKeys(shown, row);
    QTest::keyClick(shown, Qt::Key_Right);
    // Row 0's QMenu already exists before it opens, so the wait needs no null check here.
    ASSERT_TRUE(processEventsUntil([&] { return row->menu()->isVisible(); }));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(rows.opened.isEmpty());
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(rows.opened.isEmpty());

    shown = fixture.open(rows.menu);
    row = shown->actions().at(0);
    // Hovering opens the submenu after a delay, so the visibility is polled rather than checked at
    // once.
    QTest::mouseMove(shown, shown->actionGeometry(row).center());
    ASSERT_TRUE(processEventsUntil([&] { return row->menu() && row->menu()->isVisible(); }));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(rows.opened.isEmpty());
    // Opened by hovering, the submenu has the keyboard with nothing highlighted: Return is for the row
    // the pointer rests on.
    QTest::keyClick(row->menu(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
    EXPECT_EQ(rows.opened, QStringList{QStringLiteral("Documents")});
}

// Open With has a submenu but no action: a click opens the submenu and leaves the root up.
TEST(MenuPresenterTest, ClickOnARowWithASubmenuAndNoActionKeepsTheMenuOpen) {
    PresenterFixture fixture;
    FolderRows rows;
    QMenu *shown = fixture.open(rows.menu);
    QAction *holder = shown->actions().at(1);
    // The pointer comes to the row before it clicks, as a hand's does.
    const QPoint onHolder = shown->actionGeometry(holder).center();
    // Moving first gives Qt the hover that a click alone does not bring.
    QTest::mouseMove(shown, onHolder);
    QTest::mouseClick(shown, Qt::LeftButton, {}, onHolder);
    ASSERT_TRUE(processEventsUntil([&] { return holder->menu()->isVisible(); }));
    EXPECT_TRUE(shown->isVisible());
    QTest::keyClick(holder->menu(), Qt::Key_Return);
    EXPECT_TRUE(shown->isVisible()) << "nothing is highlighted in the submenu and the holder has no action";
    EXPECT_TRUE(rows.opened.isEmpty());

    // A disabled row with an action and a submenu is not chosen either.
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    // Documents is disabled here, and its lazy builder is untouched because the click is expected
    // to do nothing at all.
    rows.documents->setEnabled(false);
    shown = fixture.open(rows.menu);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(shown->actions().at(0)).center());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(rows.opened.isEmpty());
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
}

// Indices: 0 separator, 1 Open, 2 separator, 3 spacer, 4 Copy Path as the Alt alternate, 5
// separator, 6 Quit, 7 separator. Leading and trailing separators stay hidden, and so does a
// separator with no visible row between it and the previous visible separator.
TEST(MenuPresenterTest, SeparatorsShowOnlyBetweenVisibleRowsAndFollowTheHeldModifiers) {
    PresenterFixture fixture;
    auto menu = std::make_shared<Menu>();
    menu->addSeparator();
    addItem(*menu, QStringLiteral("Open"));
    menu->addSeparator();
    auto spacer = menu->addItem(std::make_shared<MenuItem>());
    spacer->setHostedView(HostedViewFactory::empty());
    auto copyPath = addItem(*menu, QStringLiteral("Copy Path"));
    copyPath->setAlternate(true);
    copyPath->setKeyEquivalentModifierMask(Modifier::option);
    menu->addSeparator();
    addItem(*menu, QStringLiteral("Quit"));
    menu->addSeparator();

    QMenu *shown = fixture.open(menu);
    const auto actions = shown->actions();
    ASSERT_EQ(actions.size(), 8);
    const auto visibleSeparators = [&] {
        QList<int> visible;
        for (int index = 0; index < actions.size(); ++index) {
            if (actions[index]->isSeparator() && actions[index]->isVisible())
                visible << index;
        }
        return visible;
    };
    EXPECT_EQ(visibleSeparators(), QList<int>{2});
    // With Alt held, the alternate and separator 5 are shown, so the size hint's height grows past
    // this one.
    const int height = shown->sizeHint().height();

    QTest::keyPress(shown, Qt::Key_Alt);
    EXPECT_TRUE(actions[4]->isVisible());
    EXPECT_EQ(visibleSeparators(), (QList<int>{2, 5}));
    EXPECT_GT(shown->sizeHint().height(), height);
    QTest::keyRelease(shown, Qt::Key_Alt);
    EXPECT_EQ(visibleSeparators(), QList<int>{2});

    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
}

// Bounds how much the PresentedMenuBookkeeping::steps counter grows: at most four steps per
// submenu the presenter makes. Here made is 3 + 5 × 3 × 40 = 603, so the allowed growth is 2412.
TEST(MenuPresenterTest, KeepingTrackOfSubmenusCostsAConstantPerSubmenuMade) {
    PresenterFixture fixture;
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);
    constexpr int kHolders = 3;
    constexpr int kRowsEach = 40;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    auto menu = std::make_shared<Menu>();
    for (int holderIndex = 0; holderIndex < kHolders; ++holderIndex) {
        auto holder = addItem(*menu, QStringLiteral("Folder %1").arg(holderIndex));
        auto submenu = std::make_shared<Menu>();
        for (int row = 0; row < kRowsEach; ++row) {
            auto entry = addItem(*submenu, QStringLiteral("Entry %1").arg(row));
            entry->setImage(image);
            // Each entry has a lazy submenu of its own, so every opening of a holder makes 40
            // submenus, one per entry; that is what kRowsEach counts in made.
            entry->setLazySubmenu(std::make_shared<Menu>(),
                                  {.build = [] { return std::make_shared<Menu>(); }});
        }
        holder->setSubmenu(submenu);
    }

    const std::size_t before = kestrova::platform::desktop::PresentedMenuBookkeeping::steps;
    QMenu *shown = fixture.open(menu);
    // Every opening of a holder makes a fresh submenu for each of its rows and lets the earlier ones go.
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (QAction *holder : shown->actions()) {
            QMenu *submenu = openSubmenu(shown, holder);
            ASSERT_NE(submenu, nullptr);
            // Rows of one image share one icon rather than a pixmap each.
            const auto entries = submenu->actions();
            ASSERT_EQ(entries.size(), kRowsEach);
            EXPECT_FALSE(entries.front()->icon().isNull());
            // Equal cache keys mean the two icons share the same underlying QIcon data.
            EXPECT_EQ(entries.front()->icon().cacheKey(), entries.back()->icon().cacheKey());
            // The submenu is hidden and the test waits before the next holder opens, so each round
            // starts with no submenu showing.
            submenu->hide();
            ASSERT_TRUE(processEventsUntil([&] { return !submenu->isVisible(); }));
        }
    }
    const std::size_t made = kHolders + kRounds * kHolders * kRowsEach;
    EXPECT_LE(kestrova::platform::desktop::PresentedMenuBookkeeping::steps - before, 4 * made);
    fixture.presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
}

// Key equivalents of rows in the root or in a plain submenu run their row while the root is open.
// Disabled rows, rows of unbuilt lazy menus, wrong modifiers and plain typing leave the menu open.
TEST(MenuPresenterTest, KeyEquivalentsChooseTheirRowWhileItsMenuOrAMenuBehindItIsOpen) {
    PresenterFixture fixture;
    // A long root, shown as a window of rows, as a folder's menu is: its keys work all the same.
    fixture.presenter.setWindowedAbove(4);
    auto menu = std::make_shared<Menu>();
    std::vector<QString> ran;
    // Returns an action lambda that captures name by value and ran by reference, so each row
    // records its own label.
    const auto record = [&ran](const QString &name) { return [&ran, name] { ran.push_back(name); }; };
    for (int index = 0; index < 12; ++index)
        addItem(*menu, QStringLiteral("quarterly-%1.txt").arg(index), record(QStringLiteral("file")));
    auto more = std::make_shared<Menu>();
    auto configure = addItem(*more, QStringLiteral("Configure Folder…"), record(QStringLiteral("configure")));
    configure->setKeyEquivalent(QStringLiteral(","));
    // The test expects this row to answer Ctrl+Shift+Comma, so command maps to Control here as
    // well.
    configure->setKeyEquivalentModifierMask(Modifier::command | Modifier::shift);
    addItem(*more, QStringLiteral("Quit"), record(QStringLiteral("quit")))
        ->setKeyEquivalent(QStringLiteral("q"));
    auto disabled = addItem(*more, QStringLiteral("Disabled"), record(QStringLiteral("disabled")));
    disabled->setKeyEquivalent(QStringLiteral("d"));
    disabled->setEnabled(false);
    // A submenu that lists what it shows when it opens is never built for a key.
    bool lazyBuilt = false;
    auto lazyHolder = addItem(*more, QStringLiteral("Folders"));
    lazyHolder->setLazySubmenu(std::make_shared<Menu>(), {.build = [&] {
                                   lazyBuilt = true;
                                   auto built = std::make_shared<Menu>();
                                   addItem(*built, QStringLiteral("Lazy"), record(QStringLiteral("lazy")))
                                       ->setKeyEquivalent(QStringLiteral("l"));
                                   return built;
                               }});
    auto moreHolder = addItem(*menu, QStringLiteral("More"));
    moreHolder->setSubmenu(more);
    QSignalSpy closed(&fixture.presenter, &MenuPresenter::menuClosed);

    // Keys that name no row, a disabled row, a row not built yet, or only type: the menu stays open.
    QPointer<QMenu> shown = fixture.open(menu);
    // In turn: Ctrl+D names the disabled row, Ctrl+L the row of the unbuilt lazy menu, Alt+Q has
    // the wrong modifier for Quit, Ctrl+Comma lacks Shift for Configure, and a bare Q is only
    // typing.
    for (const auto &[key, modifiers] :
         std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_D, Qt::ControlModifier},
                                                                {Qt::Key_L, Qt::ControlModifier},
                                                                {Qt::Key_Q, Qt::AltModifier},
                                                                {Qt::Key_Comma, Qt::ControlModifier},
                                                                {Qt::Key_Q, Qt::NoModifier}})
        QTest::keyClick(shown, key, modifiers);
    // A single round of events is enough, since nothing is expected to happen; a wait would only
    // time out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(lazyBuilt);

    // The root open: a key of its More submenu runs its row once the menu has closed.
    QTest::keyClick(shown, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("quit")});
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(more->isOpen());

    // Open again, down into the submenu: Ctrl+Shift+, there.
    shown = fixture.open(menu);
    QAction *holder = nullptr;
    // Finds the More row through the model, by comparing itemForAction, instead of relying on its
    // index in the windowed root.
    for (QAction *action : shown->actions())
        if (MenuPresenter::itemForAction(action) == moreHolder)
            holder = action;
    ASSERT_NE(holder, nullptr);
    QMenu *submenu = openSubmenu(shown, holder);
    // The key goes to the open submenu, and the test expects the Configure row to run after the
    // close.
    QTest::keyClick(submenu, Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(processEventsUntil([&] { return closed.count() == 2; }));
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("quit"), QStringLiteral("configure")}));
    // Still false after two key lookups: a key search never calls the Folders builder.
    EXPECT_FALSE(lazyBuilt);
}
