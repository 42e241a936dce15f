#include "platform/desktop/dbusmenu/DBusMenuIdRegistry.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

int DBusMenuIdRegistry::idFor(const std::shared_ptr<MenuItem> &item) {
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

std::optional<int> DBusMenuIdRegistry::idOf(const std::shared_ptr<MenuItem> &item) const {
    const auto known = m_ids.find(item.get());
    if (known == m_ids.end())
        return std::nullopt;
    const auto entry = m_entries.find(known->second);
    if (entry == m_entries.end() || entry->second.item.lock() != item)
        return std::nullopt;
    return known->second;
}

std::optional<int> DBusMenuIdRegistry::idAt(const MenuItem *address) const {
    const auto known = m_ids.find(address);
    return known == m_ids.end() ? std::nullopt : std::optional(known->second);
}

DBusMenuIdRegistry::Entry *DBusMenuIdRegistry::entry(int id) {
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

void DBusMenuIdRegistry::giveId(int id, Entry taken) {
    Entry &entry = m_entries[id];
    if (const auto old = m_ids.find(entry.address); old != m_ids.end() && old->second == id)
        m_ids.erase(old);
    m_ids[taken.address] = id;
    entry = std::move(taken);
}

int DBusMenuIdRegistry::madeRow(int ownerId) {
    const int id = m_nextId++;
    m_madeRowOwners[id] = ownerId;
    return id;
}

std::optional<int> DBusMenuIdRegistry::ownerOfMadeRow(int id) const {
    const auto owner = m_madeRowOwners.find(id);
    return owner == m_madeRowOwners.end() ? std::nullopt : std::optional(owner->second);
}

int DBusMenuIdRegistry::leftOutRowId(int menuId) {
    auto [entry, isNew] = m_leftOutRowIds.try_emplace(menuId, 0);
    if (isNew) {
        entry->second = m_nextId++;
        m_leftOutRows.emplace(entry->second, menuId);
    }
    return entry->second;
}

std::optional<int> DBusMenuIdRegistry::menuOfLeftOutRow(int id) const {
    const auto menu = m_leftOutRows.find(id);
    return menu == m_leftOutRows.end() ? std::nullopt : std::optional(menu->second);
}

void DBusMenuIdRegistry::noteReadUnmade(int id) {
    if (m_rowsMayBeUnmadeSubmenus > 0)
        reserveForUnmadeSubmenus();
    m_readUnmade.insert(id);
}

void DBusMenuIdRegistry::reserveFor(std::size_t rows) {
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

void DBusMenuIdRegistry::reserveForUnmadeSubmenus() {
    // Each row whose submenu is not made gets the row atop it and its separator.
    const std::size_t rows = std::exchange(m_rowsMayBeUnmadeSubmenus, 0);
    makeRoom(m_madeRows, rows);
    makeRoom(m_madeRowOwners, 2 * rows);
    makeRoom(m_readUnmade, rows);
}

void DBusMenuIdRegistry::forget(int id, SharedRows sentRows) {
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (const auto known = m_ids.find(it->second.address); known != m_ids.end() && known->second == id)
        m_ids.erase(known);
    Retired retired;
    retired.sentRows = std::move(sentRows);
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

DBusMenuIdRegistry::SharedRows DBusMenuIdRegistry::takeOverRetired(int id) {
    auto *retiredIn = &m_retired;
    auto retired = m_retired.find(id);
    if (retired == m_retired.end()) {
        retiredIn = &m_retiredBefore;
        retired = m_retiredBefore.find(id);
        if (retired == m_retiredBefore.end())
            return nullptr;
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
    SharedRows sentRows = std::move(retired->second.sentRows);
    retiredIn->erase(retired);
    return sentRows && !sentRows->empty() ? sentRows : nullptr;
}

void DBusMenuIdRegistry::dropRetired(int id) {
    if (!m_entries.contains(id)) {
        m_retired.erase(id);
        m_retiredBefore.erase(id);
    }
}

void DBusMenuIdRegistry::startOpening() {
    m_retiredBefore = std::exchange(m_retired, {});
}

bool DBusMenuIdRegistry::lookForDead(std::size_t count, std::vector<int> &dead) {
    // Ids met again after the map grew are looked at again, which is harmless.
    if (m_lookFrom >= m_entries.bucket_count())
        m_lookFrom = 0;
    for (std::size_t looked = 0; m_lookFrom < m_entries.bucket_count() && looked < count; ++m_lookFrom) {
        for (auto entry = m_entries.cbegin(m_lookFrom); entry != m_entries.cend(m_lookFrom); ++entry) {
            ++looked;
            if (entry->second.item.expired())
                dead.push_back(entry->first);
        }
    }
    return m_lookFrom < m_entries.bucket_count();
}

} // namespace kestrova::platform::desktop
