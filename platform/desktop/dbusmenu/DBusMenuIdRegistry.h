// The ids a host knows the rows of an exported menu by.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrova::platform {
class MenuItem;
} // namespace kestrova::platform

namespace kestrova::platform::desktop {

// Gives each item an id that stays its own while the item lives; ids to the rows made for a row beyond its
// own (the row atop its submenu that runs the row's action, that row's separator, a row per further line of
// its label); and to the row that ends a menu cut short, the same at every reading. An item that goes leaves
// its ids aside (forget): a host may still name them, its row may come back in a menu listed again and take
// them, and a host that draws submenus in place (GNOME Shell's) collapses a submenu it expanded when any row
// it holds there takes a new id. Holds no item alive.
class DBusMenuIdRegistry {
public:
    using SharedRows = std::shared_ptr<const std::vector<DBusMenuItemProperties>>;
    static constexpr int kHeldByNone = -1;
    struct Entry {
        std::weak_ptr<MenuItem> item;
        const MenuItem *address = nullptr;
        // How many of the host's menus hold the item, the last of them, and the round of holds those count
        // in; where the last of them holds it. The exporter's to keep.
        int holds = 0;
        int heldBy = kHeldByNone;
        std::uint64_t holdRound = 0;
        std::size_t heldAt = 0;
    };
    // Rows made for a row beyond its own.
    struct MadeRows {
        int ownAction = 0;
        int ownActionSeparator = 0;
        std::vector<int> lines;
    };

    // The id of `item`, given now if it has none.
    int idFor(const std::shared_ptr<MenuItem> &item);
    // The id of the living `item`; none when it has none.
    std::optional<int> idOf(const std::shared_ptr<MenuItem> &item) const;
    // The id last given to an item at `address`, whether or not it still lives there.
    std::optional<int> idAt(const MenuItem *address) const;
    Entry *entry(int id);
    // Made if there is none.
    Entry &entryOf(int id) { return m_entries[id]; }
    // `taken.item` takes the id `id` in place of what had it.
    void giveId(int id, Entry taken);
    std::size_t itemCount() const { return m_entries.size(); }
    // How many rows ids are kept for: those of living items, and those that went while a host may still
    // name them.
    std::size_t idsKept() const { return m_entries.size() + m_retired.size() + m_retiredBefore.size(); }

    // A new id for a row made for the row `ownerId`.
    int madeRow(int ownerId);
    MadeRows &madeRowsOf(int ownerId) { return m_madeRows[ownerId]; }
    // The row a made row stands for.
    std::optional<int> ownerOfMadeRow(int id) const;
    // The id of the row that ends the menu under `menuId` when it is cut short.
    int leftOutRowId(int menuId);
    bool isLeftOutRow(int id) const { return m_leftOutRows.contains(id); }
    // The id of the menu that the row `id` ends when it is cut short; none for any other row.
    std::optional<int> menuOfLeftOutRow(int id) const;
    // The host read the row `id` while its submenu was not made: the row keeps its id while it lives, as a
    // row whose submenu it read does.
    void noteReadUnmade(int id);

    // Makes room for a menu of `rows` rows read at once.
    void reserveFor(std::size_t rows);

    // Forgets the id of an item that is gone. What is kept of it (and `sentRows`, what the host was given
    // of its submenu) is set aside until the row is listed again or its menu is, or the host has opened
    // the root twice since.
    void forget(int id, SharedRows sentRows);
    // A row listed again took `id`: the rows made for the one that went are its own again. The rows the
    // host was given of its submenu, for that submenu's rows to take their ids.
    SharedRows takeOverRetired(int id);
    // A row that went for good keeps nothing aside.
    void dropRetired(int id);
    // The host opened the root afresh: what went before the opening before it is let go of.
    void startOpening();
    // Looks at about `count` more ids for items that are gone, from where the last look stopped, and adds
    // them to `dead`; whether ids are left to look at. The next look after one that went through every id
    // starts again from the first.
    bool lookForDead(std::size_t count, std::vector<int> &dead);
    void restartLookForDead() { m_lookFrom = 0; }

private:
    void reserveForUnmadeSubmenus();

    int m_nextId = 1;
    std::unordered_map<int, Entry> m_entries;
    std::unordered_map<const MenuItem *, int> m_ids;
    // By the id of the row they are made for, and back.
    std::unordered_map<int, MadeRows> m_madeRows;
    std::unordered_map<int, int> m_madeRowOwners;
    // The id of the row that ends a menu cut short, by the menu's id, and back: none is ever taken by
    // another row.
    std::unordered_map<int, int> m_leftOutRowIds;
    std::unordered_map<int, int> m_leftOutRows;
    std::unordered_set<int> m_readUnmade;
    struct Retired {
        std::optional<MadeRows> made;
        bool wasReadUnmade = false;
        SharedRows sentRows;
    };
    std::unordered_map<int, Retired> m_retired;
    // Those that went before the host last opened the root afresh, kept for the relisting of that opening.
    std::unordered_map<int, Retired> m_retiredBefore;
    std::size_t m_rowsMayBeUnmadeSubmenus = 0;
    // The bucket of m_entries the next look for dead items starts at.
    std::size_t m_lookFrom = 0;
};

} // namespace kestrova::platform::desktop
