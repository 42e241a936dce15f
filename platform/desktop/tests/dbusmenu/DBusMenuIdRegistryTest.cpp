#include "platform/desktop/dbusmenu/DBusMenuIdRegistry.h"

#include "platform/menus/MenuItem.h"

#include <gtest/gtest.h>

#include <set>

using kestrova::platform::MenuItem;
using kestrova::platform::desktop::DBusMenuIdRegistry;
using kestrova::platform::desktop::DBusMenuItemProperties;

namespace {

DBusMenuIdRegistry::SharedRows rowsOf(std::initializer_list<int> ids) {
    auto rows = std::make_shared<std::vector<DBusMenuItemProperties>>();
    for (const int id : ids)
        rows->push_back({id, {}});
    return rows;
}

} // namespace

// A row that went may come back in its menu listed again: it takes back its id, the rows made for it, and
// the rows the host has of its submenu. Nothing of it is kept past the opening after the one it went in, and
// a long folder opened again and again keeps ids for one opening at a time.
TEST(DBusMenuIdRegistryTest, ARowThatWentIsKeptAsideForTheNextOpeningOnly) {
    DBusMenuIdRegistry registry;
    auto file = std::make_shared<MenuItem>(QStringLiteral("file"));
    const int id = registry.idFor(file);
    EXPECT_EQ(registry.idFor(file), id);
    const int ownAction = registry.madeRow(id);
    registry.madeRowsOf(id).ownAction = ownAction;
    registry.noteReadUnmade(id);

    const auto forget = [&] {
        file.reset();
        std::vector<int> dead;
        while (registry.lookForDead(16, dead)) {
        }
        registry.restartLookForDead();
        ASSERT_EQ(dead, std::vector<int>{id});
        registry.forget(id, rowsOf({id + 100, id + 101}));
        EXPECT_EQ(registry.entry(id), nullptr);
        EXPECT_FALSE(registry.ownerOfMadeRow(ownAction));
    };
    forget();
    registry.startOpening();
    // Listed again in the next opening: the new row has all of it back.
    auto again = std::make_shared<MenuItem>(QStringLiteral("file"));
    registry.giveId(id, {again, again.get()});
    const auto submenu = registry.takeOverRetired(id);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->size(), 2U);
    EXPECT_EQ(registry.ownerOfMadeRow(ownAction), id);
    EXPECT_EQ(registry.idOf(again), id);
    EXPECT_EQ(registry.takeOverRetired(id), nullptr);

    file = std::move(again);
    forget();
    EXPECT_EQ(registry.idsKept(), 1U);
    registry.startOpening();
    EXPECT_EQ(registry.idsKept(), 1U);
    registry.startOpening();
    EXPECT_EQ(registry.idsKept(), 0U);
    EXPECT_EQ(registry.takeOverRetired(id), nullptr);
}

// The look for ids whose item is gone goes a few at a time, from where it stopped, through every id, also
// when ids are forgotten and given between looks.
TEST(DBusMenuIdRegistryTest, TheLookForGoneItemsFindsEachOfThemAFewAtATime) {
    DBusMenuIdRegistry registry;
    std::vector<std::shared_ptr<MenuItem>> items;
    std::set<int> gone;
    for (int row = 0; row < 3000; ++row) {
        items.push_back(std::make_shared<MenuItem>(QString::number(row)));
        const int id = registry.idFor(items.back());
        if (row % 3 == 0) {
            gone.insert(id);
            items.back().reset();
        }
    }
    std::set<int> found;
    bool isLeft = true;
    for (int look = 0; isLeft; ++look) {
        ASSERT_LT(look, 3000);
        std::vector<int> dead;
        isLeft = registry.lookForDead(64, dead);
        EXPECT_LE(dead.size(), 64U + 8U);
        for (const int id : dead) {
            registry.forget(id, nullptr);
            found.insert(id);
        }
        // New rows come meanwhile.
        registry.idFor(items.emplace_back(std::make_shared<MenuItem>(QStringLiteral("new"))));
    }
    EXPECT_EQ(found, gone);
    EXPECT_EQ(registry.itemCount(), 2000U + items.size() - 3000U);
}
