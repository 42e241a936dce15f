// What the host names by id: the items and menus its ids reach, rows listed again that take the ids the
// host has, and ids forgotten once their item is gone (the ids themselves are DBusMenuIdRegistry's).
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

void DBusMenuExporter::forgetDeadItems() {
    // The ids of a long folder are looked through a share per turn, from where the last turn left off: an
    // id whose item is gone answers nothing meanwhile, and a new item at its address gets an id of its own.
    // Forgetting costs more than looking: a run at a time, for as long as a turn allows. Outside the turns
    // of queued work (a host's call, a change check) it waits for the next of them: what the call itself
    // does may take the rest of its turn.
    if (!m_work.isRunning() && m_idRegistry.itemCount() > kRowsPerSlice) {
        queueForgetting();
        return;
    }
    bool isLeft = true;
    const auto left = m_work.forATurn(0, kRowsPerSlice, [&](std::size_t from, std::size_t to) {
        std::vector<int> dead;
        isLeft = m_idRegistry.lookForDead(to - from, dead);
        for (const int id : dead)
            forget(id);
        return isLeft;
    });
    if (left && isLeft) {
        queueForgetting();
        return;
    }
    m_idRegistry.restartLookForDead();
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
    if (!m_idRegistry.entry(id))
        return;
    SharedRows sentRows;
    if (const auto sent = m_sent.find(id); sent != m_sent.end()) {
        sentRows = sent->second.rows;
        forgetSent(sent);
    }
    m_hostedWatches.erase(id);
    m_givenBefore.erase(id);
    // A row that came back and went again before its submenu was listed passes on what the host holds.
    if (auto pending = m_relistedSubmenus.extract(id); pending && !sentRows)
        sentRows = std::move(pending.mapped());
    m_idRegistry.forget(id, std::move(sentRows));
}

void DBusMenuExporter::handOver(int id, std::shared_ptr<MenuItem> previous) {
    const auto sent = m_sent.find(id);
    if (sent == m_sent.end())
        return;
    // Also when the row that went is gone already and its id not yet set aside (see forgetDeadItems): the
    // rows the host read under it are what it shows.
    m_relistedSubmenus.insert_or_assign(id, sent->second.rows);
    if (previous)
        m_handedOn.push_back(std::move(previous));
    // What the host shows of that submenu stays choosable (a file's actions, chosen after the host's
    // silence closed the menus and the folder was listed again): held until the host opens the menu afresh.
    finishHolding(id, sent->second);
    std::move(sent->second.held.begin(), sent->second.held.end(), std::back_inserter(m_handedOn));
    sent->second.held.clear();
    sent->second.heldIds.clear();
    forgetSent(sent);
}

void DBusMenuExporter::takeOverRetired(int id) {
    if (SharedRows sentRows = m_idRegistry.takeOverRetired(id))
        m_relistedSubmenus.insert_or_assign(id, std::move(sentRows));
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
    const DBusMenuIdRegistry::Entry *entry = m_idRegistry.entry(id);
    if (!entry)
        return nullptr;
    auto item = entry->item.lock();
    if (!item || isInExportedTree(*item))
        return item;
    // An item that left the menu (a row of an earlier opening) is no longer the host's to reach, unless the
    // host may still show it.
    if (!isHeld(*entry) && finishHolds())
        return itemFor(id);
    return isHeld(*entry) ? item : nullptr;
}

std::shared_ptr<Menu> DBusMenuExporter::menuFor(int id) {
    if (id == 0)
        return root();
    const auto item = itemFor(id);
    return item && !item->hostedView() ? item->submenu() : nullptr;
}

std::shared_ptr<MenuItem> DBusMenuExporter::madeRowOwner(int id) {
    const auto owner = m_idRegistry.ownerOfMadeRow(id);
    return owner ? itemFor(*owner) : nullptr;
}

bool DBusMenuExporter::isKnownId(int id) {
    return id == 0 || itemFor(id) || madeRowOwner(id) || menuEndedBy(id);
}

std::shared_ptr<Menu> DBusMenuExporter::menuEndedBy(int id) {
    const auto menuId = m_idRegistry.menuOfLeftOutRow(id);
    return menuId ? menuFor(*menuId) : nullptr;
}

void DBusMenuExporter::keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu) {
    const auto sent = std::find_if(m_sent.begin(), m_sent.end(),
                                   [&](const auto &entry) { return entry.second.menu.lock() == menu; });
    if (sent != m_sent.end())
        keepIdsOfRelistedRows(menu, sent->second);
}

void DBusMenuExporter::keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu, const SentMenu &sent,
                                             Looks *looks) {
    keepIdsOfRelistedRows(*menu, *sent.rowsToRelistFrom(), looks);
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
    for (const DBusMenuItemProperties *orphan : orphans)
        m_idRegistry.dropRetired(orphan->id);
}

bool DBusMenuExporter::isOrphan(const DBusMenuItemProperties &row, const Menu &menu) {
    // The row that ends a menu cut short keeps its id for that menu alone.
    if (m_idRegistry.ownerOfMadeRow(row.id) || m_idRegistry.isLeftOutRow(row.id))
        return false;
    const DBusMenuIdRegistry::Entry *entry = m_idRegistry.entry(row.id);
    const auto item = entry ? entry->item.lock() : nullptr;
    // A row no longer in the menu hands its id on to the row listed again in its place, with what the host
    // read under it (see handOver): a host that draws submenus in place collapses one it expanded when
    // the row takes a new id.
    return !item || item->menu() != &menu;
}

bool DBusMenuExporter::findOrphans(Relisting &relisting, const Menu &menu) {
    const auto &before = *relisting.before;
    if (relisting.nextBefore >= before.size())
        return false;
    relisting.nextBefore =
        *m_work.forATurn(relisting.nextBefore, before.size(), [&](std::size_t from, std::size_t to) {
            for (std::size_t index = from; index < to; ++index) {
                if (isOrphan(before[index], menu))
                    relisting.orphans.push_back(&before[index]);
            }
            return true;
        });
    return true;
}

void DBusMenuExporter::takeIdsInRun(Relisting &relisting, Looks &looks, std::size_t from, std::size_t to) {
    if (relisting.nextOrphan >= relisting.orphans.size())
        return;
    // Only this run's rows are made ahead: a long menu's would fault in megabytes on one turn.
    looks.rows.clear();
    looks.rows.resize(to - from);
    looks.rowsFrom = from;
    takeIdsOfOrphans(looks, relisting.orphans, relisting.nextOrphan, from, to);
}

bool DBusMenuExporter::isBeingChecked(int id) const {
    return std::any_of(m_checksInSlices.begin(), m_checksInSlices.end(),
                       [id](const auto &check) { return check->id == id; });
}

void DBusMenuExporter::takeIdsOfOrphans(Looks &looks,
                                        const std::vector<const DBusMenuItemProperties *> &orphans,
                                        std::size_t &next, std::size_t from, std::size_t to) {
    // A new row that looks as an orphan did, in the same order, is that row listed again: it takes its id,
    // so a click the host sends for what it shows reaches it.
    std::vector<std::shared_ptr<MenuItem>> replaced;
    for (std::size_t index = from; index < to && next < orphans.size(); ++index) {
        const auto &[item, isShown] = looks.items[index];
        if (m_idRegistry.idOf(item))
            continue;
        RowLooks row;
        row.properties = m_rowMaker.properties(*item, isShown, &row.furtherLines);
        // Looked for a little way ahead only: a new row among thousands, or rows listed in another order,
        // would otherwise compare every new row with every orphan.
        const auto first = orphans.begin() + static_cast<std::ptrdiff_t>(next);
        const auto last = first + std::min<std::ptrdiff_t>(kRelistedRowReach, orphans.end() - first);
        // A separator shows or hides by its neighbours, which the orphan's row already took into account
        // and the new row's not yet: separators match whether shown or not. A row of information says what
        // is still being read when its menu is listed again (a file's kind and dates, empty until then):
        // it matches such a row in its place, whatever that one said.
        const bool separator = isSeparator(row.properties);
        const bool informative = isInformative(row.properties);
        const auto match = std::find_if(first, last, [&](const DBusMenuItemProperties *orphan) {
            return separator     ? isSeparator(orphan->properties)
                   : informative ? isInformative(orphan->properties)
                                 : sameProperties(orphan->properties, row.properties);
        });
        *looks.madeAhead(index) = std::move(row);
        if (match == last)
            continue;
        const int id = (*match)->id;
        const DBusMenuIdRegistry::Entry &entry = m_idRegistry.entryOf(id);
        std::shared_ptr<MenuItem> previous = entry.item.lock();
        DBusMenuIdRegistry::Entry taken{item, item.get()};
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
        m_idRegistry.giveId(id, std::move(taken));
        handOver(id, std::move(previous));
        takeOverRetired(id);
        next = static_cast<std::size_t>(match - orphans.begin()) + 1;
    }
    letGo(std::move(replaced));
}

} // namespace kestrova::platform::desktop
