/*
 * Tests how MenuBarItemCoordinator carries a MenuBarItem value onto a status item made in a fake
 * status bar. Each test declares the fake bar before the coordinator and reads the coordinator's
 * item as bar.item(0). It then edits the value and calls update() to see what the item follows:
 * title, width, tint, menu, open state and registry entry. Panel appearance changes are applied on
 * a later event-loop turn, so those checks wait with processEventsUntil instead of reading at
 * once.
 */
#include "menubar/MenuBarItem.h"

#include "foundation/app/KvApp.h"
#include "platform/status/SymbolImage.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeStatusBar.h"
#include "platform/testing/ImageInk.h"
#include "ui-kit/menus/KvMenu.h"

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::platform::StatusItemClick;
using kestrova::platform::SymbolImage;
using kestrova::testing::FakeStatusItem;
using kestrova::testing::inkBounds;
using kestrova::testing::processEventsUntil;
using kestrova::testing::ScopedFakeStatusBar;
using kestrova::testing::strongestInk;

namespace {

// A picture as large as a 22-pixel panel, so that the tray draws it pixel for pixel at that size.
QImage templateInk() {
    QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill leaves only the line below as ink: a black run on row 11 from x = 6 to
    // x = 15, so the centre pixel (11, 11) lies on it.
    image.fill(Qt::transparent);
    for (int x = 6; x < 16; ++x)
        image.setPixelColor(x, 11, Qt::black);
    return image;
}

// Renders at the 22-pixel size the picture was drawn for and samples the centre, which for
// templateInk is the line, so the result is the tint the item applied.
QColor inkOf(const platform::StatusItemImage &image) {
    return image.render(22).pixelColor(11, 11);
}

// The builder raises the counter through the pointer on each build and names its one row after the
// new count, so a second build adds "Row 2". Tests use this to tell a fresh build from a kept
// menu. The int must outlive the item.
MenuBarItem itemWithMenu(int *builds) {
    MenuBarItem item;
    item.id = QStringLiteral("mainItem");
    item.icon = StatusItemIcon::templateImage(templateInk());
    item.buildMenu = [builds](KvMenu &menu) {
        ++*builds;
        menu.addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Row %1").arg(*builds)));
    };
    return item;
}

} // namespace

// Checks that width kinds reach length() as numbers: fixed(22) gives 22, square() gives -2 and
// variable() gives -1. An item with no title and no icon has a null image, and the tray title
// falls back to the application's name.
TEST(MenuBarItemTest, ValuesReachTheStatusItem) {
    ScopedFakeStatusBar bar;
    MenuBarItem value;
    value.title = QStringLiteral("Downloads");
    value.width = StatusItemWidth::fixed(22);
    value.appearsDisabled = true;
    // The coordinator creates its status item while it is being constructed, which is why
    // bar.item(0) exists on the next line.
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);
    EXPECT_EQ(item->title(), QStringLiteral("Downloads"));
    EXPECT_EQ(coordinator.length(), 22);
    EXPECT_FALSE(item->image().isNull()) << "a title alone is drawn";

    // The id becomes the item's autosave name.
    value.id = QStringLiteral("folder-1");
    value.title.reset();
    value.width = StatusItemWidth::square();
    coordinator.update(value);
    EXPECT_EQ(item->autosaveName(), QStringLiteral("folder-1"));
    EXPECT_EQ(item->title(), KvApp::name());
    EXPECT_TRUE(item->image().isNull());
    EXPECT_EQ(coordinator.length(), -2);
    value.width = StatusItemWidth::variable();
    coordinator.update(value);
    EXPECT_EQ(coordinator.length(), -1);
    // Width equality depends on the size as well as the kind: fixed(22) differs from fixed(24).
    EXPECT_EQ(StatusItemWidth::fixed(22), StatusItemWidth::fixed(22));
    EXPECT_FALSE(StatusItemWidth::fixed(22) == StatusItemWidth::fixed(24));
    EXPECT_EQ(StatusItemWidth::square(), StatusItemWidth::square());
}

TEST(MenuBarItemTest, IconsAreTintedForThePanelAndRetintedAfterAPause) {
    ScopedFakeStatusBar bar;
    MenuBarItem value;
    value.icon = StatusItemIcon::templateImage(templateInk());
    value.lightIconColor = QColor(Qt::blue);
    // The panel starts light here, so the light colour tints the template's centre blue.
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);
    EXPECT_EQ(inkOf(item->image()), QColor(Qt::blue));

    // A dark panel without a dark colour keeps the light one; the change is applied once, after the pause.
    value.darkIconColor = QColor(Qt::yellow);
    coordinator.update(value);
    // Two appearance changes in a row yield one retint. Until the event loop turns, the light
    // colour stays.
    item->setPanelAppearance(SymbolImage::Appearance::dark);
    item->setPanelAppearance(SymbolImage::Appearance::dark);
    EXPECT_EQ(inkOf(item->image()), QColor(Qt::blue)) << "not before the pause";
    EXPECT_TRUE(processEventsUntil([&] { return inkOf(item->image()) == QColor(Qt::yellow); }));

    value.darkIconColor.reset();
    // Dropping the dark colour takes effect on update(), without a pause: the panel is already
    // dark, so the tint falls back to the light colour.
    coordinator.update(value);
    EXPECT_EQ(inkOf(item->image()), QColor(Qt::blue));

    // Without colours a template takes the panel's ink; a bitmap keeps its own colours.
    value.lightIconColor.reset();
    // With both colours unset, the template takes the dark panel's own template colour.
    coordinator.update(value);
    EXPECT_EQ(inkOf(item->image()), SymbolImage::templateColor(SymbolImage::Appearance::dark));
    QImage bitmap = templateInk();
    // The centre pixel is green so that inkOf shows the bitmap keeps its own colour even while
    // lightIconColor is set.
    bitmap.setPixelColor(11, 11, Qt::green);
    value.icon = StatusItemIcon::bitmap(bitmap);
    value.lightIconColor = QColor(Qt::blue);
    coordinator.update(value);
    EXPECT_EQ(inkOf(item->image()), QColor(Qt::green));

    // A disabled look fades the icon.
    value.appearsDisabled = true;
    coordinator.update(value);
    // The disabled look halves alpha (within 0.02) while the green channel stays at 255, so it
    // fades the icon without recolouring it.
    EXPECT_NEAR(inkOf(item->image()).alphaF(), 0.5, 0.02);
    EXPECT_EQ(inkOf(item->image()).green(), 255);
}

// An icon drawn before the tray read the bar behind it (on the desktop's look) takes the bar's ink as soon as
// the bar is read; a later change of the look waits for the pause.
TEST(MenuBarItemTest, TheFirstReadingOfTheBarTintsAtOnce) {
    ScopedFakeStatusBar bar;
    MenuBarItem value;
    value.icon = StatusItemIcon::templateImage(templateInk());
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);
    // Marks the panel appearance as a guess. The update then draws with the light template colour.
    item->isAppearanceGuessed = true;
    coordinator.update(value);
    EXPECT_EQ(inkOf(item->image()), SymbolImage::templateColor(SymbolImage::Appearance::light));

    item->setPanelAppearance(SymbolImage::Appearance::dark);
    // The first real reading replaces the guess on the spot, with no wait.
    EXPECT_EQ(inkOf(item->image()), SymbolImage::templateColor(SymbolImage::Appearance::dark));
    item->setPanelAppearance(SymbolImage::Appearance::light);
    // The next change, back to light, is deferred like any other, so dark ink remains until the
    // loop turns.
    EXPECT_EQ(inkOf(item->image()), SymbolImage::templateColor(SymbolImage::Appearance::dark));
    EXPECT_TRUE(processEventsUntil(
        [&] { return inkOf(item->image()) == SymbolImage::templateColor(SymbolImage::Appearance::light); }));
}

TEST(MenuBarItemTest, TitlesAreDrawnIntoTheIconInItsColours) {
    ScopedFakeStatusBar bar;
    MenuBarItem value;
    value.title = QStringLiteral("Work Notes");
    value.lightIconColor = QColor(Qt::red);
    value.darkIconColor = QColor(Qt::yellow);
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);
    const QImage light = item->image().render(22);
    // A title-only item draws its text into the image in the light colour. An ink width of at
    // least 11 pixels shows that real text was drawn.
    EXPECT_EQ(strongestInk(light), QColor(Qt::red));
    EXPECT_GE(inkBounds(light).width(), 11);
    item->setPanelAppearance(SymbolImage::Appearance::dark);
    EXPECT_TRUE(
        processEventsUntil([&] { return strongestInk(item->image().render(22)) == QColor(Qt::yellow); }));

    // Beside an icon the title is a badge: the picture alone when the title is empty.
    value.icon = StatusItemIcon::templateImage(templateInk());
    coordinator.update(value);
    const QImage badged = item->image().render(22);
    value.title = QString();
    coordinator.update(value);
    const QImage plain = item->image().render(22);
    // Beside an icon, an empty title gives the plain picture and an unset title gives the same
    // picture. Only a non-empty title adds the badge.
    EXPECT_NE(badged, plain);
    value.title.reset();
    coordinator.update(value);
    EXPECT_EQ(item->image().render(22), plain);
}

TEST(MenuBarItemTest, TheTrayNamesEveryItem) {
    ScopedFakeStatusBar bar;
    MenuBarItem value;
    value.icon = StatusItemIcon::templateImage(templateInk());
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);
    // With an icon and no title, the tray title is the application's name. An empty string is
    // treated the same as unset.
    EXPECT_EQ(item->title(), QStringLiteral("Kestrova"));
    value.title = QString();
    coordinator.update(value);
    EXPECT_EQ(item->title(), QStringLiteral("Kestrova"));
    value.title = QStringLiteral("Downloads");
    coordinator.update(value);
    EXPECT_EQ(item->title(), QStringLiteral("Downloads"));
    // An icon-only folder has no title to show, but still its name.
    value.title.reset();
    value.toolTip = QStringLiteral("Projects");
    coordinator.update(value);
    // When the title is unset, the tooltip supplies the name the tray shows.
    EXPECT_EQ(item->title(), QStringLiteral("Projects"));
}

TEST(MenuBarItemTest, ClicksOpenTheMenuRebuiltFromScratch) {
    ScopedFakeStatusBar bar;
    int builds = 0;
    MenuBarItemCoordinator coordinator(itemWithMenu(&builds));
    const auto item = bar.item(0);
    // Menus are built lazily, so the counter stays at 0 until the first open.
    EXPECT_EQ(builds, 0) << "nothing is built before the menu opens";

    item->click({StatusItemClick::Button::right});
    EXPECT_TRUE(coordinator.menu()->isOpen());
    EXPECT_EQ(builds, 1);
    item->closeMenu();
    item->click();
    EXPECT_EQ(builds, 2);
    // After two builds the menu holds one row, not two, which shows it is cleared before buildMenu
    // runs again.
    ASSERT_EQ(coordinator.menu()->numberOfItems(), 1U) << "emptied before each rebuild";
    EXPECT_EQ(coordinator.menu()->items()[0]->title(), QStringLiteral("Row 2"));
    item->closeMenu();
    item->click({StatusItemClick::Button::middle});
    // A middle click opens nothing.
    EXPECT_FALSE(coordinator.menu()->isOpen());

    // With an action as well, the action decides; right and modified clicks reach it.
    std::vector<StatusItemClick> clicks;
    MenuBarItem value = itemWithMenu(&builds);
    value.action = [&](const StatusItemClick &click) {
        clicks.push_back(click);
        return click.button == StatusItemClick::Button::left && !click.modifiers;
    };
    coordinator.update(value);
    item->click({StatusItemClick::Button::right});
    item->click({StatusItemClick::Button::left, platform::Modifier::option});
    // The action saw the right click and the option-left click and answered false to both, so the
    // menu stayed shut. A plain left click answers true and opens it.
    EXPECT_FALSE(coordinator.menu()->isOpen());
    EXPECT_EQ(clicks.size(), 2U);
    item->click();
    EXPECT_TRUE(coordinator.menu()->isOpen());
    item->closeMenu();

    // An action without a menu: its answer opens nothing, and only plain left clicks reach it.
    value.buildMenu = {};
    value.action = [&](const StatusItemClick &click) {
        clicks.push_back(click);
        return true;
    };
    coordinator.update(value);
    clicks.clear();
    item->click();
    item->click({StatusItemClick::Button::right});
    EXPECT_EQ(clicks.size(), 1U);
    // Three pop-ups in total: the right click, the plain click, and the plain left click answered
    // true in the action section. The last section, with no menu, adds none.
    EXPECT_EQ(item->popUpCount, 3);
}

TEST(MenuBarItemTest, OpenStateFollowsTheBindingBothWays) {
    ScopedFakeStatusBar bar;
    int builds = 0;
    bool isOpen = false;
    std::vector<bool> written;
    MenuBarItem value = itemWithMenu(&builds);
    value.isMenuOpen = platform::Binding<bool>([&] { return isOpen; },
                                               [&](const bool &open) {
                                                   written.push_back(open);
                                                   isOpen = open;
                                               });
    // The binding's setter logs every open and close the coordinator reports.
    MenuBarItemCoordinator coordinator(value);
    const auto item = bar.item(0);

    isOpen = true;
    coordinator.update(value);
    // A change made through the binding takes effect on a later event-loop turn, not inside
    // update().
    EXPECT_FALSE(coordinator.menu()->isOpen()) << "applied on a later turn";
    ASSERT_TRUE(processEventsUntil([&] { return coordinator.menu()->isOpen(); }));
    // Only one write is recorded, true, when the menu actually opens.
    EXPECT_EQ(written, std::vector<bool>{true});

    isOpen = false;
    coordinator.update(value);
    ASSERT_TRUE(processEventsUntil([&] { return !coordinator.menu()->isOpen(); }));
    EXPECT_EQ(item->closeCount, 1);

    item->click();
    item->closeMenu();
    // A user click and close add true and false, after the two writes caused by the binding.
    EXPECT_EQ(written, (std::vector<bool>{true, false, true, false}));
}

TEST(MenuBarItemTest, RegistryListsLiveItemsInOrderOfCreation) {
    ScopedFakeStatusBar bar;
    // Other code may already have registered items, so indices are offsets from this starting
    // size.
    const std::size_t before = statusItemRegistry().size();
    auto first = std::make_unique<MenuBarItemCoordinator>(MenuBarItem{});
    auto second = std::make_unique<MenuBarItemCoordinator>(MenuBarItem{});
    auto third = std::make_unique<MenuBarItemCoordinator>(MenuBarItem{});
    auto live = statusItemRegistry();
    ASSERT_EQ(live.size(), before + 3);
    EXPECT_EQ(live[before], first->statusItem());
    EXPECT_EQ(live[before + 2], third->statusItem());

    const std::weak_ptr<platform::StatusItem> secondItem = second->statusItem();
    // The copied list is cleared before the second coordinator is destroyed, so that this copy
    // cannot be what keeps the second item alive.
    live.clear();
    second.reset();
    EXPECT_TRUE(secondItem.expired()) << "the item leaves the tray with its coordinator";
    live = statusItemRegistry();
    ASSERT_EQ(live.size(), before + 2);
    EXPECT_EQ(live[before], first->statusItem());
    EXPECT_EQ(live[before + 1], third->statusItem());
}

TEST(MenuBarItemTest, HiddenFromMenuBarMeansNoTrayOrNoPlace) {
    ScopedFakeStatusBar bar;
    MenuBarItemCoordinator coordinator(MenuBarItem{});
    const auto item = bar.item(0);
    item->trayGeometry = QRect(0, 0, 22, 22);
    // The item counts as hidden only when its place is known and empty, or when the tray is
    // unavailable.
    EXPECT_FALSE(item->isHiddenFromMenuBar());
    item->trayGeometry = QRect();
    EXPECT_TRUE(item->isHiddenFromMenuBar());
    item->geometryKnown = false;
    // When the host does not report places, geometryKnown is false and an empty rect means
    // nothing.
    EXPECT_FALSE(item->isHiddenFromMenuBar()) << "a host that keeps icon places to itself hides nothing";
    item->geometryKnown = true;
    item->trayGeometry = QRect(0, 0, 22, 22);
    item->trayAvailable = false;
    EXPECT_TRUE(item->isHiddenFromMenuBar());
    item->setVisible(false);
    // An item switched off with setVisible(false) is not reported as hidden, even with the tray
    // unavailable.
    EXPECT_FALSE(item->isHiddenFromMenuBar()) << "switched off is not pushed out";
}
