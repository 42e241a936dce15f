// The ids the host knows the rows by: given, kept for rows listed again, and forgotten once their item is
// gone.
#include "platform/desktop/menus/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

int DBusMenuExporter::idFor(const std::shared_ptr<MenuItem> &item) {
    if (const auto it = m_ids.find(item.get()); it != m_ids.end()) {
        const Entry &entry = m_entries[it->second];
        if (entry.item.lock() == item)
            return it->second;
        // A new item at the address of one that died.
        m_entries.erase(it->second);
        m_ids.erase(it);
    }
    const int id = m_nextId++;
    m_entries[id] = Entry{item, item.get()};
    m_ids[item.get()] = id;
    return id;
}

void DBusMenuExporter::forgetDeadItems() {
    // The ids of a long folder are looked through a share per turn, from where the last turn left off: an
    // id whose item is gone answers nothing meanwhile, and a new item at its address gets an id of its own
    // (see idFor). Ids met again after the map grew are looked at again, which is harmless.
    // Forgetting costs more than looking: a run at a time, for as long as a turn allows. Outside the turns
    // of queued work (a host's call, a change check) it waits for the next of them: what the call itself
    // does may take the rest of its turn.
    if (!m_work.isRunning() && m_entries.size() > kRowsPerSlice) {
        queueForgetting();
        return;
    }
    if (m_forgetFrom >= m_entries.bucket_count())
        m_forgetFrom = 0;
    const auto left = m_work.forATurn(0, kRowsPerSlice, [this](std::size_t from, std::size_t to) {
        std::vector<int> dead;
        for (std::size_t looked = from; m_forgetFrom < m_entries.bucket_count() && looked < to;
             ++m_forgetFrom) {
            for (auto entry = m_entries.cbegin(m_forgetFrom); entry != m_entries.cend(m_forgetFrom);
                 ++entry) {
                ++looked;
                if (entry->second.item.expired())
                    dead.push_back(entry->first);
            }
        }
        for (const int id : dead)
            forget(id);
        return m_forgetFrom < m_entries.bucket_count();
    });
    if (left && m_forgetFrom < m_entries.bucket_count()) {
        queueForgetting();
        return;
    }
    m_forgetFrom = 0;
}

void DBusMenuExporter::queueForgetting() {
    if (!std::exchange(m_isForgettingLater, true)) {
        m_work.queue([this] {
            m_isForgettingLater = false;
            forgetDeadItems();
        });
    }
}

void DBusMenuExporter::forget(int id) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (const auto known = m_ids.find(it->second.address); known != m_ids.end() && known->second == id)
        m_ids.erase(known);
    Retired retired;
    if (const auto sent = m_sent.find(id); sent != m_sent.end()) {
        retired.sentRows = sent->second.rows;
        forgetSent(sent);
    }
    m_hostedWatches.erase(id);
    // A row that came back and went again before its submenu was listed passes on what the host holds.
    if (auto pending = m_relistedSubmenus.extract(id); pending && !retired.sentRows)
        retired.sentRows = std::move(pending.mapped());
    retired.wasReadUnmade = m_readUnmade.erase(id) > 0;
    if (const auto made = m_madeRows.find(id); made != m_madeRows.end()) {
        m_madeRowOwners.erase(made->second.ownAction);
        m_madeRowOwners.erase(made->second.ownActionSeparator);
        for (const int line : made->second.lines)
            m_madeRowOwners.erase(line);
        retired.made = std::move(made->second);
        m_madeRows.erase(made);
    }
    if (retired.made || retired.wasReadUnmade || (retired.sentRows && !retired.sentRows->empty()))
        m_retired.insert_or_assign(id, std::move(retired));
    m_entries.erase(it);
}

void DBusMenuExporter::handOver(int id, std::shared_ptr<MenuItem> previous) {
    const auto sent = m_sent.find(id);
    if (sent == m_sent.end())
        return;
    if (!sent->second.menu.expired()) {
        m_relistedSubmenus.insert_or_assign(id, sent->second.rows);
        m_handedOn.push_back(std::move(previous));
    }
    forgetSent(sent);
}

void DBusMenuExporter::takeOverRetired(int id) {
    auto *retiredIn = &m_retired;
    auto retired = m_retired.find(id);
    if (retired == m_retired.end()) {
        retiredIn = &m_retiredBefore;
        retired = m_retiredBefore.find(id);
        if (retired == m_retiredBefore.end())
            return;
    }
    if (const auto &made = retired->second.made) {
        for (const int row : {made->ownAction, made->ownActionSeparator}) {
            if (row)
                m_madeRowOwners[row] = id;
        }
        for (const int line : made->lines)
            m_madeRowOwners[line] = id;
        m_madeRows.insert_or_assign(id, *made);
    }
    if (retired->second.wasReadUnmade)
        m_readUnmade.insert(id);
    if (retired->second.sentRows && !retired->second.sentRows->empty())
        m_relistedSubmenus.insert_or_assign(id, std::move(retired->second.sentRows));
    retiredIn->erase(retired);
}

bool DBusMenuExporter::isInExportedTree(const MenuItem &item) {
    const auto rootMenu = root();
    for (const Menu *menu = item.menu(); menu; menu = menu->supermenu()) {
        if (menu == rootMenu.get())
            return true;
    }
    return false;
}

std::shared_ptr<MenuItem> DBusMenuExporter::itemFor(int id) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    auto item = it->second.item.lock();
    if (!item || isInExportedTree(*item))
        return item;
    // An item that left the menu (a row of an earlier opening) is no longer the host's to reach, unless the
    // host may still show it.
    if (!isHeld(it->second) && finishHolds())
        return itemFor(id);
    return isHeld(it->second) ? item : nullptr;
}

std::shared_ptr<Menu> DBusMenuExporter::menuFor(int id) {
    if (id == 0)
        return root();
    const auto item = itemFor(id);
    return item && !item->hostedView() ? item->submenu() : nullptr;
}

int DBusMenuExporter::madeRow(int ownerId) {
    const int id = m_nextId++;
    m_madeRowOwners[id] = ownerId;
    return id;
}

std::shared_ptr<MenuItem> DBusMenuExporter::madeRowOwner(int id) {
    const auto owner = m_madeRowOwners.find(id);
    return owner == m_madeRowOwners.end() ? nullptr : itemFor(owner->second);
}

void DBusMenuExporter::reserveFor(std::size_t rows) {
    // Only for long menus: a reservation a few entries at a time would rehash the maps over and over.
    if (rows < 256)
        return;
    // A long menu's old rows are counted here until they are forgotten: with room for only twice as many,
    // the check after its first reading, which lists it again, would need just more.
    makeRoom(m_entries, rows, 3);
    makeRoom(m_ids, rows, 3);
    // The room for the rows atop unmade submenus is made once the first of them is laid out: a menu of
    // plain rows would keep it unused as long as the host may show it.
    m_rowsMayBeUnmadeSubmenus = rows;
}

void DBusMenuExporter::reserveForUnmadeSubmenus() {
    // Each row whose submenu is not made gets the row atop it and its separator (see layOutRows).
    const std::size_t rows = std::exchange(m_rowsMayBeUnmadeSubmenus, 0);
    makeRoom(m_madeRows, rows);
    makeRoom(m_madeRowOwners, 2 * rows);
    makeRoom(m_readUnmade, rows);
}

bool DBusMenuExporter::isKnownId(int id) {
    return id == 0 || itemFor(id) || madeRowOwner(id);
}

void DBusMenuExporter::keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu) {
    const auto sent = std::find_if(m_sent.begin(), m_sent.end(),
                                   [&](const auto &entry) { return entry.second.menu.lock() == menu; });
    if (sent != m_sent.end())
        keepIdsOfRelistedRows(menu, sent->second);
}

void DBusMenuExporter::keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu, const SentMenu &sent,
                                             Looks *looks) {
    keepIdsOfRelistedRows(*menu, *sent.rows, looks);
}

void DBusMenuExporter::keepIdsOfRelistedRows(const Menu &menu,
                                             const std::vector<DBusMenuItemProperties> &sent, Looks *looks) {
    // The rows the host read that are no longer in this menu, in their order.
    std::vector<const DBusMenuItemProperties *> orphans;
    for (const DBusMenuItemProperties &row : sent) {
        if (isOrphan(row, menu))
            orphans.push_back(&row);
    }
    if (orphans.empty())
        return;
    Looks listed;
    if (!looks)
        looks = &listed;
    list(menu, *looks);
    looks->rowsFrom = 0;
    looks->rows.assign(looks->items.size(), std::nullopt);
    std::size_t next = 0;
    takeIdsOfOrphans(*looks, orphans, next, 0, looks->items.size());
    // What went for good keeps nothing aside.
    for (const DBusMenuItemProperties *orphan : orphans) {
        if (!m_entries.contains(orphan->id)) {
            m_retired.erase(orphan->id);
            m_retiredBefore.erase(orphan->id);
        }
    }
}

bool DBusMenuExporter::isOrphan(const DBusMenuItemProperties &row, const Menu &menu) {
    // The row that ends a menu cut short keeps its id for that menu alone.
    if (m_madeRowOwners.contains(row.id) || m_leftOutRows.contains(row.id))
        return false;
    const auto entry = m_entries.find(row.id);
    const auto item = entry == m_entries.end() ? nullptr : entry->second.item.lock();
    // A row no longer in the menu hands its id on to the row listed again in its place, with what the host
    // read under it (see handOver): a host that draws submenus in place collapses one it expanded when
    // the row takes a new id.
    return !item || item->menu() != &menu;
}

void DBusMenuExporter::takeIdsOfOrphans(Looks &looks,
                                        const std::vector<const DBusMenuItemProperties *> &orphans,
                                        std::size_t &next, std::size_t from, std::size_t to) {
    // A new row that looks as an orphan did, in the same order, is that row listed again: it takes its id,
    // so a click the host sends for what it shows reaches it.
    std::vector<std::shared_ptr<MenuItem>> replaced;
    for (std::size_t index = from; index < to && next < orphans.size(); ++index) {
        const auto &[item, isShown] = looks.items[index];
        if (const auto known = m_ids.find(item.get());
            known != m_ids.end() && m_entries[known->second].item.lock() == item)
            continue;
        RowLooks row;
        row.properties = m_rowMaker.properties(*item, isShown, &row.furtherLines);
        // Looked for a little way ahead only: a new row among thousands, or rows listed in another order,
        // would otherwise compare every new row with every orphan.
        const auto first = orphans.begin() + static_cast<std::ptrdiff_t>(next);
        const auto last = first + std::min<std::ptrdiff_t>(kRelistedRowReach, orphans.end() - first);
        // A separator shows or hides by its neighbours, which the orphan's row already took into account
        // and the new row's not yet: separators match whether shown or not.
        const bool separator = isSeparator(row.properties);
        const auto match = std::find_if(first, last, [&](const DBusMenuItemProperties *orphan) {
            return separator ? isSeparator(orphan->properties)
                             : sameProperties(orphan->properties, row.properties);
        });
        *looks.madeAhead(index) = std::move(row);
        if (match == last)
            continue;
        const int id = (*match)->id;
        Entry &entry = m_entries[id];
        std::shared_ptr<MenuItem> previous = entry.item.lock();
        if (const auto old = m_ids.find(entry.address); old != m_ids.end() && old->second == id)
            m_ids.erase(old);
        Entry taken{item, item.get()};
        // The host's hold goes with the id: the item it held is reached by nothing any more, and a long
        // folder's would otherwise stay alive beside the rows listed again.
        if (isHeld(entry) && entry.holds == 1) {
            if (const auto sent = m_sent.find(entry.heldBy);
                sent != m_sent.end() && entry.heldAt < sent->second.held.size() &&
                sent->second.held[entry.heldAt].get() == entry.address) {
                replaced.push_back(std::exchange(sent->second.held[entry.heldAt], item));
                taken.holds = 1;
                taken.heldBy = entry.heldBy;
                taken.holdRound = m_holdRound;
                taken.heldAt = entry.heldAt;
            }
        }
        entry = std::move(taken);
        m_ids[item.get()] = id;
        if (previous)
            handOver(id, std::move(previous));
        takeOverRetired(id);
        next = static_cast<std::size_t>(match - orphans.begin()) + 1;
    }
    letGo(std::move(replaced));
}

} // namespace kestrova::platform::desktop
