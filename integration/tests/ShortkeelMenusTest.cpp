/*
 * Tests two of the checks used to find shortcut conflicts. One asks the hot-key backend whether
 * another program already holds a shortcut's chord. The other searches a menu tree for an item
 * whose key equivalent and modifier mask equal a shortcut. The fixture installs a fake backend and
 * the US layout. After each test it removes any shortcut stored under the names "bound" and
 * "other" and unsets both the backend and the layout.
 */
#include "integration/CarbonShortkeel.h"
#include "integration/ShortkeelConflicts.h"
#include "integration/ShortkeelKeys.h"
#include "integration/ShortkeelStorage.h"

#include "FakeHotKeyBackend.h"

#include "platform/menus/Menu.h"
#include "platform/menus/MenuItem.h"
#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::Shortkeel;
using platform::Modifier;
using Chord = platform::desktop::HotKeyChord;

namespace {

class ShortkeelMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        setKeyboardLayout(QStringLiteral("us"));
        CarbonShortkeel::setBackend(backend);
    }
    void TearDown() override {
        for (const char *name : {"bound", "other"})
            platform::UserDefaults::standard()->removeObject(
                Name(QString::fromLatin1(name)).userDefaultsKey());
        CarbonShortkeel::setBackend(nullptr);
        setKeyboardLayout({});
    }

    // Builds an item titled by its key, sets the key equivalent and mask, and appends it. The
    // returned pointer lets an expected match be compared by identity.
    static std::shared_ptr<platform::MenuItem> add(platform::Menu &menu, const QString &key,
                                                   platform::Modifiers mask) {
        auto item = std::make_shared<platform::MenuItem>(key);
        item->setKeyEquivalent(key);
        item->setKeyEquivalentModifierMask(mask);
        menu.addItem(item);
        return item;
    }

    std::shared_ptr<kestrova::testing::FakeHotKeyBackend> backend =
        std::make_shared<kestrova::testing::FakeHotKeyBackend>();
};

} // namespace

TEST_F(ShortkeelMenusTest, ShortcutsTakenByOtherProgramsOrOurOwnMenuItemsAreFound) {
    // The fake reports Control with X11 code 38, the A key, as held by another program.
    backend->heldElsewhere.insert(Chord{38, Chord::controlMask});
    EXPECT_TRUE(isSystemShortcut(shortcut(Key::a, Modifier::control)));
    // Adding Shift makes a different chord, which nothing holds.
    EXPECT_FALSE(isSystemShortcut(shortcut(Key::a, Modifier::control | Modifier::shift)));
    // No key here: nothing can hold it.
    EXPECT_FALSE(isSystemShortcut(shortcut(Key::function, Modifier::control)));
    // With the no-op backend in place, the same chord is no longer reported as held.
    CarbonShortkeel::setBackend(std::make_shared<platform::desktop::NoHotKeyBackend>());
    EXPECT_FALSE(isSystemShortcut(shortcut(Key::a, Modifier::control)));

    platform::Menu menu;
    // An item with an empty key equivalent must not match anything.
    add(menu, QString(), Modifier::command);
    const auto quit = add(menu, QStringLiteral("Q"), Modifier::command);
    add(menu, QStringLiteral("w"), Modifier::command | Modifier::option);
    auto submenu = std::make_shared<platform::Menu>();
    const auto nested = add(*submenu, QStringLiteral("w"), Modifier::command);
    const auto nestedE = add(*submenu, QStringLiteral("e"), Modifier::command);
    auto holder = std::make_shared<platform::MenuItem>(QStringLiteral("More"));
    holder->setSubmenu(submenu);
    menu.addItem(holder);
    add(menu, QStringLiteral("e"), Modifier::command);

    // An upper-case key equivalent is Shift with the letter.
    EXPECT_EQ(menuItemWithMatchingShortcut(shortcut(Key::q, Modifier::command | Modifier::shift), menu),
              quit);
    // Without Shift, the upper-case "Q" item does not match.
    EXPECT_EQ(menuItemWithMatchingShortcut(shortcut(Key::q, Modifier::command), menu), nullptr);
    // The modifiers must be the same, every one: the item with Option held matches only with Option.
    EXPECT_EQ(menuItemWithMatchingShortcut(shortcut(Key::w, Modifier::command), menu), nested);
    // Depth first: the submenu's item comes before a later one of the menu itself.
    EXPECT_EQ(menuItemWithMatchingShortcut(shortcut(Key::e, Modifier::command), menu), nestedE);
    // No item in the tree, nested or not, has A.
    EXPECT_EQ(menuItemWithMatchingShortcut(shortcut(Key::a, Modifier::command), menu), nullptr);
}
